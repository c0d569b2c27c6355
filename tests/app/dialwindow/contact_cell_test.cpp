// Contact rows: where the icons lie, which icon a click hits, which image each draws.

#include "dial_window_fixture.h"

#include "dialwindow/ContactCell.h"
#include "dialwindow/number_icons.h"

#include "contacts/Contact.h"
#include "contacts/PhoneNumber.h"

#include <QFontMetrics>
#include <QPainter>

namespace velmor::test {
namespace {

// Checks a contact row's geometry, hit testing, images and drawing on a bare cell, then the same
// icons through clicks and keys in a running dial window. The contact built here has one number
// per type, in the given order, so icon i stands for number i in both the layout and the clicks.
// Hit testing has to agree with the icon frames, because the index of the icon hit becomes the
// contact's selected number, which is the one a double click dials.
std::shared_ptr<Contact> contactWithTypes(const QStringList& types)
{
    QList<std::shared_ptr<PhoneNumber>> numbers;
    int n = 0;
    // The counter rises before use: three types give "030 1", "030 2" and "030 3", which tells the
    // numbers apart.
    for (const QString& type : types)
        numbers.append(PhoneNumber::phoneNumberWithNumber(QStringLiteral("030 %1").arg(++n), type));
    return Contact::contactWithNameOrganisationNumbersUserInputUidSourceTypeDataSource(
        QStringLiteral("Ada"), std::nullopt, numbers, std::nullopt, QStringLiteral("ada"), ContactSourceLDAP, nullptr);
}

TEST(ContactCellGeometry, IconsAndTextStartWhereTheRowSaysSo)
{
    ContactCell cell;
    const QRectF frame(10, 100, 300, 18);
    cell.setContact(contactWithTypes({kNumberTypeHome, kNumberTypeWork, kNumberTypeMobile}));
    // Icons are 16 wide, start 3 from the row's left edge and follow with gaps of 3, so each is 19
    // further: 13, 32, 51. The text takes the next place, 70, or the first one, 13, when there are
    // no icons.
    EXPECT_EQ(ContactCell::frameForIconAtIndex(0, frame), QRectF(13, 101, 16, 16));
    EXPECT_EQ(ContactCell::frameForIconAtIndex(1, frame).x(), 32);
    EXPECT_EQ(ContactCell::frameForIconAtIndex(2, frame).x(), 51);
    EXPECT_EQ(cell.textFrame(frame).x(), 70);
    cell.setContact(contactWithTypes({}));
    EXPECT_EQ(cell.textFrame(frame).x(), 13);
}

TEST(ContactCellGeometry, HitTesting)
{
    const auto contact = contactWithTypes({kNumberTypeHome, kNumberTypeWork, kNumberTypeMobile});
    const QRectF frame(0, 0, 300, 18);
    struct Case {
        QPointF at;
        int hit;
    };
    // In a row at 0 the icons cover x from 3 to 19, 22 to 38 and 41 to 57, and y from 1 to 17. The
    // left and top edges belong to an icon, the right one does not: y = 1 hits, x = 57 misses.
    for (const Case& c : {Case{{3, 9}, 0}, Case{{18.9, 1}, 0}, Case{{20, 9}, -1}, Case{{22, 9}, 1}, Case{{41, 16.9}, 2}, Case{{40, 9}, -1},
                          Case{{57, 9}, -1}, Case{{1, 9}, -1}, Case{{25, 0.5}, -1}, Case{{150, 9}, -1}}) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
        EXPECT_EQ(ContactCell::indexOfIconInCellFrame(frame, c.at, contact.get()), c.hit);
    }
    // This point would hit the first icon if there were one; with no numbers, or no contact at
    // all, the answer is -1.
    EXPECT_EQ(ContactCell::indexOfIconInCellFrame(frame, {5, 9}, contactWithTypes({}).get()), -1);
    EXPECT_EQ(ContactCell::indexOfIconInCellFrame(frame, {5, 9}, nullptr), -1);
}

TEST(ContactCellImages, TypeWordAndStyle)
{
    ContactCell cell;
    struct Case {
        QString type;
        bool selected;
        bool onSelectedRow;
        QString name;
    };
    // An unselected number has the plain image even on the selected row. A selected one gets
    // "-selected" on the selected row and "-preselected" on others. Types without an image of
    // their own share "other-phone".
    for (const Case& c :
         {Case{kNumberTypeHome, false, true, "home-phone"}, Case{kNumberTypeiPhone, true, true, "mobile-phone-selected"},
          Case{kNumberTypeWork, true, false, "work-phone-preselected"}, Case{kNumberTypeFromUserInput, false, false, "other-phone"},
          Case{kNumberTypePager, true, false, "other-phone-preselected"}, Case{kNumberTypeMain, true, true, "other-phone-selected"}}) {
        SCOPED_TRACE(c.name.toStdString());
        cell.setIsLocatedOnSelectedRow(c.onSelectedRow);
        EXPECT_EQ(cell.imageNameForNumberType(c.type, c.selected), c.name);
        const QImage image = cell.imageForNumberType(c.type, c.selected, 2.0);
        ASSERT_FALSE(image.isNull());
        // The 16-point icon at scale 2 has 32 pixels a side.
        EXPECT_EQ(image.size(), QSize(32, 32));
    }
    EXPECT_TRUE(dialwindow::numberIconNamed(QStringLiteral("fax-phone")).isNull());
}

// A row's text longer than the row ends in an ellipsis, not cut off in mid-letter.
TEST(ContactCellDrawing, ALongTextEndsInAnEllipsis)
{
    ContactCell cell;
    cell.setContact(contactWithTypes({kNumberTypeHome}));
    const QRectF frame(0, 0, 200, 18);
    const QString text = QStringLiteral("Maximiliane Rautenstrauch-Oberhollenzer, Hohenzollerndamm 1234");
    // Both pictures get the same size, background and painter setup, so a difference can only come
    // from the text passed in.
    const auto draw = [&](auto paint) {
        QImage image(200, 18, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        paint(painter);
        return image;
    };
    const QImage drawn = draw([&](QPainter& painter) { cell.drawWithFrame(painter, frame, text, Qt::black, QColor()); });
    // Here the text is shortened beforehand to the width left after the icon; the cell must arrive
    // at the same pixels from the full text.
    const QImage expected = draw([&](QPainter& painter) {
        cell.drawWithFrame(painter, frame,
                           painter.fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(cell.textFrame(frame).width())),
                           Qt::black, QColor());
    });
    // Were the text to fit, both pictures would be equal without any ellipsis and the comparison
    // would prove nothing.
    ASSERT_GT(QFontMetrics(QFont()).horizontalAdvance(text), cell.textFrame(frame).width());
    EXPECT_TRUE(drawn == expected);
}

using RowClicks = DialWindowFixture;

TEST_F(RowClicks, AClickOnAnIconSelectsItsNumberAndTheGapsLeaveIt)
{
    DialWindowController& dial = start();
    addContact(QStringLiteral("Ada Lovelace"),
               {QStringLiteral("home:030 1"), QStringLiteral("work:030 2"), QStringLiteral("mobile:030 3")});
    dial.setLastCalledContact(source->table.at(0), false);
    PhoneIconView* icons = dial.phoneIconView();
    const std::shared_ptr<Contact> ada = source->table.at(0);
    // Starts from the first number, so that the click on the third icon is a visible change.
    ada->setIndexOfSelectedNumber(0);
    const int middle = icons->height() / 2;
    // 41 is 3 + 2 * 19, the very first column of the third icon; 20 below lies between the first
    // icon's end at 19 and the second's start at 22.
    sendClick(icons, QPoint(41, middle)); // the third icon
    EXPECT_EQ(ada->indexOfSelectedNumber(), 2u);
    EXPECT_TRUE(dial.calledNumberDisplayTextLabel()->text().endsWith(QStringLiteral("030 3")));
    sendClick(icons, QPoint(20, middle)); // a gap
    EXPECT_EQ(ada->indexOfSelectedNumber(), 2u);
    sendKey(icons, Qt::Key_Right); // wraps to the first
    EXPECT_EQ(ada->indexOfSelectedNumber(), 0u);
    sendClick(icons, QPoint(150, middle), true); // a double click anywhere dials
    // The wrap had gone back to "030 1", so that is the number dialled, and the single entry shows
    // that the earlier single clicks dialled nothing.
    EXPECT_EQ(called, QStringList{QStringLiteral("0301")});
}

} // namespace
} // namespace velmor::test
