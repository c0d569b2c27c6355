#include "localusers/colleague_picture.h"

#include "core/bundle.h"

#include <QBuffer>
#include <QColor>
#include <QImageReader>

namespace localusers {

QImage imageFromPictureData(const QByteArray& data)
{
    if (data.isEmpty())
        return {};
    // A few kilobytes of a colleague's data can declare an image of hundreds of megabytes,
    // decoded again at every update of that colleague: the size is read before the pixels.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize declared = reader.size();
    if (declared.width() > kMaxPictureSide || declared.height() > kMaxPictureSide)
        return {};
    return reader.read();
}

QImage noUserPicture()
{
    // Kept per path: the main bundle may change (tests), the file does not.
    static QString loadedPath;
    static QImage loaded;
    const QString path =
        velmor::Bundle::mainBundle()->pathForResource(QStringLiteral("NoUserPicture"), QStringLiteral("png")).value_or(QString());
    if (path != loadedPath || loaded.isNull()) {
        loadedPath = path;
        loaded = path.isEmpty() ? QImage() : QImage(path);
        if (loaded.isNull()) {
            loaded = QImage(32, 32, QImage::Format_ARGB32_Premultiplied);
            loaded.fill(QColor(0xb0, 0xb0, 0xb0));
        }
    }
    return loaded;
}

} // namespace localusers
