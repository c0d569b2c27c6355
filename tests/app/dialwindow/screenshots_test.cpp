// The dial window's main states as PNG files under <build>/window-images.

#include "dial_window_fixture.h"
#include "window_images.h"

#include <QDir>

namespace velmor::test {
namespace {

using DialWindowImages = DialWindowFixture;

TEST_F(DialWindowImages, CollapsedExpandedAndWithTheCompletionList)
{
    DialWindowController& dial = start();
    renderWindow(dial, QStringLiteral("dial-window-collapsed"));

    dial.makeCallToNumber(QStringLiteral("+49 30 1234567"));
    addContact(QStringLiteral("Ada Lovelace"), {QStringLiteral("work:030 111"), QStringLiteral("mobile:0171 222")});
    dial.makeCallToContact(source->table.at(0));
    dial.setDialWindowState(false);
    renderWindow(dial, QStringLiteral("dial-window-expanded"));

    source->table.clear();
    addContact(QStringLiteral("Adam Smith"), {QStringLiteral("home:040 1"), QStringLiteral("work:040 2"), QStringLiteral("mobile:0170 3"),
                                              QStringLiteral("main:040 4")});
    addContact(QStringLiteral("Adele Goldberg"), {QStringLiteral("work:050 444")});
    dial.numberInputTextField()->clear();
    type(QStringLiteral("ad"));
    ASSERT_TRUE(dial.isCompletionWindowVisible());
    ASSERT_EQ(dial.completionTableViewWidget()->numberOfRows(), 3);
    key(Qt::Key_Down); // the four-number row
    renderWindow(dial, QStringLiteral("dial-window-completion"));
    const QString popup = windowImageFolder() + QStringLiteral("/dial-window-completion-list.png");
    ASSERT_TRUE(dial.completionWindowWidget()->grab().save(popup));
    EXPECT_FALSE(QImage(popup).isNull());
}

} // namespace
} // namespace velmor::test
