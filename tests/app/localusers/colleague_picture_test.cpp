// A colleague's picture data read as an image: image file data of a sensible size only.

#include "localusers/colleague_picture.h"

#include "qt_printers.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

QByteArray encoded(QSize size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white); // one colour: a huge image in a few kilobytes
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

TEST(ColleaguePictureTest, OnlyImageDataOfASensibleSizeIsRead)
{
    const int longest = localusers::kMaxPictureSide;
    const struct {
        const char* what;
        QByteArray data;
        QSize read; // invalid: no image
    } cases[] = {
        {"a PNG", encoded(QSize(100, 50), "PNG"), QSize(100, 50)},
        {"a JPEG", encoded(QSize(40, 60), "JPEG"), QSize(40, 60)},
        {"the longest side allowed", encoded(QSize(longest, 1), "PNG"), QSize(longest, 1)},
        {"too wide", encoded(QSize(longest + 1, 1), "PNG"), QSize()},
        {"too high", encoded(QSize(1, longest + 1), "PNG"), QSize()},
        {"a few kilobytes for a hundred megabytes", encoded(QSize(5000, 5000), "PNG"), QSize()},
        {"no image", QByteArray(500, 'x'), QSize()},
        {"nothing", QByteArray(), QSize()},
    };
    for (const auto& c : cases) {
        const QImage image = localusers::imageFromPictureData(c.data);
        EXPECT_EQ(image.isNull() ? QSize() : image.size(), c.read) << c.what << " (" << c.data.size() << " bytes)";
    }
}

} // namespace
