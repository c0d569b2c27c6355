#include "contacts/contact_photo.h"

#include <QBuffer>
#include <QImageReader>

namespace {

bool isAcceptableSource(const QSize& size)
{
    return size.isValid() && !size.isEmpty() && size.width() <= kMaxContactPhotoSourceSide && size.height() <= kMaxContactPhotoSourceSide;
}

// The size a picture is shown in: fitted into the square, at least one pixel a side.
QSize shownSize(const QSize& size)
{
    return size.scaled(kContactPhotoSide, kContactPhotoSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

} // namespace

std::optional<QSize> contactPhotoDataSize(const QByteArray& data, const char* format)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format ? QByteArray(format) : QByteArray());
    if (!reader.canRead())
        return std::nullopt;
    const QSize size = reader.size();
    if (!isAcceptableSource(size))
        return std::nullopt;
    return size;
}

QImage contactPhotoFromData(const QByteArray& data, const char* format)
{
    if (data.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format ? QByteArray(format) : QByteArray());
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && !isAcceptableSource(size))
        return {};
    // A reader that knows the size decodes straight to the smaller one (JPEG at a fraction
    // of the work); one that does not is scaled after decoding.
    if (size.isValid() && !fitsContactPhoto(size))
        reader.setScaledSize(shownSize(size));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (!fitsContactPhoto(image.size()))
        image = image.scaled(shownSize(image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}
