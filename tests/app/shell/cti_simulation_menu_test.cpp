// The CTI simulation window as the user reaches it: the Debug menu of the real main
// interface file opens it, and a number sent from it rings on the default connection,
// with the test plug-in's line.

#include "shell_fixture.h"

#include "connections/ui/QKCtiSimulationWindowController.h"

#include "callwindows/QKCallerIDGhostWindow.h"

#include "QKTelephony/QKTelephonyNotifications.h"

#include "qt_printers.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace velmor::test {
namespace {

class CtiSimulationMenuTest : public ShellFixture {
protected:
    CtiSimulationMenuTest()
    {
        // A line whose own number is +4930123456.
        const Dictionary configuration{
            {u"name"_s, Value(u"Office"_s)},
            {u"isActive"_s, Value(true)},
            {u"connectionID"_s, Value(u"id-Office"_s)},
            {u"server"_s, Value(u"pbx.example.org"_s)},
            {u"Zone"_s, Value(u"1"_s)},
            {u"username"_s, Value(u"alice"_s)},
            {u"countryCode"_s, Value(u"49"_s)},
            {u"areaCode"_s, Value(u"30"_s)},
            {u"companyCode"_s, Value(u"1234"_s)},
            {u"deviceCode"_s, Value(u"56"_s)},
        };
        defaults().setObject(u"ConnectionDescription"_s,
                             Value(Array{Value(Dictionary{{u"pluginIdentifier"_s, Value(u"org.velmor.test.TestLine"_s)},
                                                          {u"configuration"_s, Value(configuration)}})}));
    }

    struct Event {
        QString name;
        const Object* connection;
        Dictionary devices;
    };
    QList<Event> events;
    ObserverToken eventObserver = NotificationCenter::defaultCenter().addObserver(QString(), nullptr, [this](const Notification& n) {
        if (n.name == QKDeliveredEventNotification || n.name == QKConnectionClearedEventNotification)
            events.append({n.name, n.object, n.userInfo});
    });
};

TEST_F(CtiSimulationMenuTest, TheDebugMenuOpensTheWindowAndItsNumberRingsOnTheDefaultLine)
{
    defaults().setObject(u"DebugMode"_s, Value(true));
    startUp();
    const MainMenu& menu = *controller->mainMenu();
    ASSERT_TRUE(menu.debugMenu->menuAction()->isVisible());
    ASSERT_TRUE(menu.debugMenu->actions().contains(menu.inboundSimulationMenuItem));
    const std::shared_ptr<QKTelephonyConnection> line = QKConnectionManager::sharedInstance()->defaultConnection();
    ASSERT_TRUE(line);
    ASSERT_EQ(line->internationalNumber(), u"+4930123456"_s);

    // The window is an object of the main interface file, made as the file loaded; the
    // menu item shows it.
    QKCtiSimulationWindowController* simulation = menu.ctiSimulationWindowController;
    ASSERT_TRUE(simulation);
    menu.inboundSimulationMenuItem->trigger();
    ASSERT_TRUE(simulation->window());
    EXPECT_TRUE(simulation->window()->isVisible());

    auto* number = simulation->window()->findChild<QLineEdit*>(u"numberTextField"_s);
    auto* send = simulation->window()->findChild<QAbstractButton*>(u"simulateButton"_s);
    ASSERT_TRUE(number && send);
    number->setText(u"+4930777"_s);
    send->click();

    // A ringing call from the number to the own line, then its end at once.
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].name, QString(QKDeliveredEventNotification));
    EXPECT_EQ(events[0].connection, static_cast<const Object*>(line.get()));
    EXPECT_EQ(events[0].devices.value(u"alertingDevice"_s), Value(u"+4930123456"_s));
    EXPECT_EQ(events[0].devices.value(u"callingDevice"_s), Value(u"+4930777"_s));
    EXPECT_EQ(events[0].devices.value(u"calledDevice"_s), Value(u"+4930123456"_s));
    EXPECT_EQ(events[1].name, QString(QKConnectionClearedEventNotification));
    EXPECT_EQ(events[1].connection, static_cast<const Object*>(line.get()));
    EXPECT_EQ(events[1].devices.value(u"monitoredDevice"_s), Value(u"+4930123456"_s));

    // The application took it as an inbound call: a caller card for the line appears.
    EXPECT_EQ(controller->currentCallID(), 1);
    EXPECT_EQ(controller->lastCallersNumber(), u"+4930777"_s);
    ASSERT_TRUE(arbiter->callerIDGhostWindow());
    EXPECT_TRUE(arbiter->callerIDGhostWindow()->isVisible());
    EXPECT_TRUE(arbiter->callerIDGhostWindowDisplaysInformationForUid(line->connectionNumber()));
    EXPECT_EQ(defaults().stringForKey(u"LastSimulatedCallerID"_s), u"+4930777"_s);

    // Shown again, the window offers the number last used.
    number->clear();
    simulation->window()->hide();
    menu.inboundSimulationMenuItem->trigger();
    simulation->windowDidBecomeKey();
    EXPECT_EQ(number->text(), u"+4930777"_s);
}

TEST_F(CtiSimulationMenuTest, WithoutDebugModeTheMenuAndItsWindowAreOutOfReach)
{
    startUp();
    EXPECT_FALSE(controller->mainMenu()->debugMenu->menuAction()->isVisible());
    EXPECT_FALSE(controller->mainMenu()->ctiSimulationWindowController->isWindowLoaded());
}

} // namespace
} // namespace velmor::test
