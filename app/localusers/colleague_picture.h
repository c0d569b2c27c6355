#pragma once

// Colleagues' pictures as images: what a colleague serves is image file data (PNG as
// published here, or any format Qt reads); a colleague without a readable picture shows
// "NoUserPicture" from the application's resources.

#include <QByteArray>
#include <QImage>

namespace localusers {

// The longest side of a colleague's picture that is read.
inline constexpr int kMaxPictureSide = 4096;

// The image of picture data; a null image when the data is no image or declares a side
// longer than kMaxPictureSide.
QImage imageFromPictureData(const QByteArray& data);
// "NoUserPicture.png" of the main bundle; a plain grey square when it is missing.
QImage noUserPicture();

} // namespace localusers
