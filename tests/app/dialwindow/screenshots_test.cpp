// The dial window's main states as PNG files under <build>/window-images.

#include "dial_window_fixture.h"
#include "window_images.h"

#include "dialwindow/SearchSpinner.h"

#include <QDir>
#include <QPainter>

namespace velmor::test {
namespace {

using DialWindowImages = DialWindowFixture;

TEST_F(DialWindowImages, CollapsedExpandedAndWithTheCompletionList)
{
    DialWindowController& dial = start();
    renderWindow(dial, QStringLiteral("dial-window-collapsed"));
    dial.numberInputTextField()->setText(QStringLiteral("Ada"));
    dial.startedAsynchronousSearch();
    dial.progressIndicatorView()->advance(); // a frame that is not the first
    renderWindow(dial, QStringLiteral("dial-window-searching"));
    dial.completedAsynchronousSearch();
    dial.numberInputTextField()->clear();

    dial.makeCallToNumber(QStringLiteral("+49 30 1234567"));
    addContact(QStringLiteral("Ada Lovelace"), {QStringLiteral("work:030 111"), QStringLiteral("mobile:0171 222")});
    dial.setLastCalledContact(source->table.at(0), false); // as the other windows dial a contact
    dial.makeCallToContact(source->table.at(0));
    dial.setDialWindowState(false);
    renderWindow(dial, QStringLiteral("dial-window-expanded"));

    source->table.clear();
    addContact(QStringLiteral("Adam Smith"),
               {QStringLiteral("home:040 1"), QStringLiteral("work:040 2"), QStringLiteral("mobile:0170 3"), QStringLiteral("main:040 4")});
    addContact(QStringLiteral("Adele Goldberg"), {QStringLiteral("work:050 444")});
    dial.numberInputTextField()->clear();
    type(QStringLiteral("ad"));
    EXPECT_TRUE(waitUntil([&] { return dial.asyncSearchCount() == 0; })); // the spinner has stopped
    ASSERT_TRUE(dial.isCompletionWindowVisible());
    ASSERT_EQ(dial.completionTableViewWidget()->numberOfRows(), 3);
    key(Qt::Key_Down); // the four-number row
    renderWindow(dial, QStringLiteral("dial-window-completion"));
    // The popup is a window of its own: drawn over the dial window where it stands on the screen.
    QImage open = dial.dialWindowWidget()->grab().toImage();
    {
        QPainter painter(&open);
        painter.drawImage(dial.completionWindowWidget()->geometry().topLeft() - dial.dialWindowWidget()->geometry().topLeft(),
                          dial.completionWindowWidget()->grab().toImage());
    }
    const QString path = windowImageFolder() + QStringLiteral("/dial-window-completion-list.png");
    ASSERT_TRUE(open.save(path));
    EXPECT_FALSE(QImage(path).isNull());
}

} // namespace
} // namespace velmor::test
