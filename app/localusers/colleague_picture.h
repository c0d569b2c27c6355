#pragma once

// Colleagues' pictures as images: what a colleague serves is image file data (PNG as
// published here, or any format Qt reads); a colleague without a readable picture shows
// "NoUserPicture" from the application's resources.

#include <QByteArray>
#include <QImage>

namespace localusers {

// The image of picture data; a null image when the data is no image.
QImage imageFromPictureData(const QByteArray& data);
// "NoUserPicture.png" of the main bundle; a plain grey square when it is missing.
QImage noUserPicture();

} // namespace localusers
