#pragma once

// Contact pictures in the size the program shows them. A card's picture may be a camera
// photograph of many megapixels; the caller card shows it in a square of 128 points, so a
// picture is decoded straight to at most kContactPhotoSide pixels a side (twice the square,
// for screens of two pixels a point), never larger, and one whose file says it is more
// than kMaxContactPhotoSourceSide pixels a side is not decoded at all.

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

inline constexpr int kContactPhotoSide = 2 * 128;
inline constexpr int kMaxContactPhotoSourceSide = 8192;

// The picture of `data` (PNG, JPEG, ... or only `format` when given), scaled down with its
// aspect ratio to fit kContactPhotoSide; a null image when the data is no picture or too
// large. Any thread.
QImage contactPhotoFromData(const QByteArray& data, const char* format = nullptr);

// The pixel size the file's header gives, without decoding it; std::nullopt when the data
// is no picture (of `format`, when given) or says it is too large.
std::optional<QSize> contactPhotoDataSize(const QByteArray& data, const char* format = nullptr);

// Whether a picture of that size is kept as it is.
inline bool fitsContactPhoto(const QSize& size)
{
    return size.width() <= kContactPhotoSide && size.height() <= kContactPhotoSide;
}
