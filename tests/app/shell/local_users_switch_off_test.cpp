// Local Users switched off in the preferences, with the real service and its window in
// the shell: the service stops itself on the same notification the shell handles.

#include "shell_fixture.h"
#include "fake_dns_sd.h"

#include "shell/services/BonjourServerService.h"

#include "localusers/BonjourServer.h"

#include "core/notification_center.h"

#include <QTemporaryDir>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace velmor::test {
namespace {

// Runs a real Local Users server and its window service against a fake DNS-SD and a manually
// driven scheduler, inside the shell fixture. The constructor wires server to service, and the
// test hands that same service to the application controller. One notification then reaches both,
// and the BonjourEnabled preference decides whether the service ends up stopped or running.
class LocalUsersSwitchOffTest : public ShellFixture {
protected:
    LocalUsersSwitchOffTest()
    {
        ownCard->initWithName(u"Ann Example"_s, std::nullopt, std::nullopt, u"me"_s, ContactSourceAddressBook, nullptr);
        // Made before the application delegate, as the program makes it.
        BonjourServerEnvironment environment;
        environment.dnsSd = &dnsSd;
        environment.scheduler = &localUsersScheduler;
        // Captures the fixture, so the card is looked up at each call rather than copied here.
        environment.ownCard = [this] { return ownCard; };
        environment.connections = [] { return QList<std::shared_ptr<QKTelephonyConnection>>(); };
        environment.pictureCacheFolder = pictures.path();
        server->initWithEnvironment(environment);
        BonjourWindowEnvironment windowEnvironment;
        windowEnvironment.server = server;
        windowEnvironment.connections = [] { return QList<std::shared_ptr<QKTelephonyConnection>>(); };
        service = BonjourServerService::make(server, dialWindow, windowEnvironment,
                                             QStringLiteral(VELMOR_PROGRAM_BUNDLE "/Resources/BonjourWindow.ui"));
    }
    // The controller was handed a share in the service, so dropping this member alone need not end
    // it. Stopping here happens while the fake DNS-SD and scheduler, which the server was given by
    // raw pointer, still exist.
    ~LocalUsersSwitchOffTest() override { service->stop(); }

    QTemporaryDir pictures;
    FakeDnsSd dnsSd;
    ManualScheduler localUsersScheduler;
    std::shared_ptr<Contact> ownCard = std::make_shared<Contact>();
    std::shared_ptr<BonjourServer> server = std::make_shared<BonjourServer>();
    std::shared_ptr<BonjourServerService> service;
};

TEST_F(LocalUsersSwitchOffTest, ClosingThePreferencesWithLocalUsersOffClosesItsWindow)
{
    UserDefaults::standard().setObject(u"BonjourEnabled"_s, Value(true));
    ShellServices s = services();
    s.localUsers = service;
    ASSERT_TRUE(initController(std::move(s), fakePlatform()));
    controller->setMainMenu(loadMainMenu()); // the delegate observes the preferences window from here on
    service->startBonjourServer();
    dnsSd.find(u"bob@other/1"_s);
    dnsSd.answer(u"bob@other/1"_s, {"name=Bob"});
    service->showBonjourWindow();
    ASSERT_NE(service->windowController(), nullptr);
    // Kept across the switch-off so the later check looks at this same widget, which must
    // therefore be hidden and not deleted.
    QWidget* window = service->windowController()->window();
    ASSERT_TRUE(window->isVisible());

    UserDefaults::standard().setObject(u"BonjourEnabled"_s, Value(false));
    // The checks follow with no event loop turn between, so the stop must be complete when post
    // returns.
    NotificationCenter::defaultCenter().post(u"PreferencesWindowClosed"_s);
    EXPECT_FALSE(service->isRunning());
    EXPECT_FALSE(window->isVisible());

    // Same notification, opposite value: the service must come back after a stop.
    UserDefaults::standard().setObject(u"BonjourEnabled"_s, Value(true));
    NotificationCenter::defaultCenter().post(u"PreferencesWindowClosed"_s);
    EXPECT_TRUE(service->isRunning());
}

} // namespace
} // namespace velmor::test
