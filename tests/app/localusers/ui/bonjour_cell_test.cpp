// A row's picture: reduced to the row height less 6 points in its larger side, never
// enlarged, drawn at the left 3 points above the row's lower edge.

#include "localusers/ui/BonjourCell.h"

#include "qt_printers.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Where the red pixels of `image` lie.
QRect redArea(const QImage& image)
{
    // Starts empty and grows with each hit, so an image without pure red gives an empty rectangle.
    // Blended edge pixels do not count.
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == qRgb(255, 0, 0))
                area |= QRect(x, y, 1, 1);
    return area;
}

TEST(BonjourCellTest, APictureIsReducedToTheRowAndDrawnAtItsLowerLeft)
{
    // The row is 38 high, so the larger side may be 32. 100x50 becomes 32x16 with its top at 38 -
    // 3 - 16 = 19, 50x100 becomes 16x32 with its top at 3, and 20x20 keeps its size with its top
    // at 15.
    const std::pair<QSize, QRect> cases[] = {
        {QSize(100, 50), QRect(0, 38 - 3 - 16, 32, 16)},
        {QSize(50, 100), QRect(0, 3, 16, 32)},
        {QSize(20, 20), QRect(0, 38 - 3 - 20, 20, 20)},
    };
    for (const auto& [size, drawn] : cases) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::red);
        auto contact = std::make_shared<Contact>();
        contact->initWithName(QStringLiteral("Ann"), std::nullopt, std::nullopt, QStringLiteral("a"), ContactSourceLocalUsers, nullptr);
        BonjourCell cell;
        cell.setImage(picture);
        cell.setContact(contact);
        QImage row(300, 38, QImage::Format_RGB32);
        row.fill(Qt::white);
        QPainter painter(&row);
        cell.drawWithFrame(painter, QRectF(0, 0, 300, 38), QApplication::palette(), false, false);
        painter.end();
        EXPECT_EQ(redArea(row), drawn) << size.width() << "x" << size.height();
        // This frame follows another rule than the drawing: the picture's full size, 3 points in
        // from the left and centred in height. For 100x50 the top is 100 + ceil(-12 / 2) = 94,
        // above the cell; for 20x20 it is 109.
        EXPECT_EQ(cell.imageFrameForCellFrame(QRectF(10, 100, 300, 38)),
                  QRectF(13, 100 + std::ceil((38 - size.height()) / 2.0), size.width(), size.height()));
    }
}

TEST(BonjourCellTest, ACellWithoutAColleagueDrawsOnlyThePicture)
{
    BonjourCell cell;
    QImage row(300, 38, QImage::Format_RGB32);
    row.fill(Qt::white);
    QPainter painter(&row);
    cell.drawWithFrame(painter, QRectF(0, 0, 300, 38), QApplication::palette(), true, true);
    painter.end();
    EXPECT_FALSE(cell.image().isNull()) << "the no-user picture stands in";
    EXPECT_NE(row.pixel(10, 20), qRgb(255, 255, 255));
    // The picture is at most 32 wide, so everything from x = 38 on, 300 - 38 = 262 pixels, must
    // still be white.
    QImage blank(262, 38, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(row.copy(38, 0, 262, 38), blank) << "no name, no lines";
    EXPECT_TRUE(cell.mouseOverRects().isEmpty());
}

} // namespace
