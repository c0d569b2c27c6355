// Local Users as the shell reaches it: the real service behind the shell's interface, its
// window made on first show, dialling through the shell's dial window, and hidden when the
// service switches itself off.

#include "local_users_fixture.h"
#include "recording_dial_window.h"

#include "shell/services/BonjourServerService.h"

#include "core/bundle.h"

#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace velmor::test {
namespace {

// The tests drive the service through its public calls and check the results in its contacts, the
// fixture's published record and the window controller. The base fixture supplies the server and
// the connections, and the constructor joins them to a recording dial window. A colleague is made
// to appear only after the service has been started.
class BonjourServerServiceTest : public LocalUsersServiceFixture {
protected:
    BonjourServerServiceTest()
    {
        BonjourWindowEnvironment windowEnvironment;
        windowEnvironment.server = server;
        // The list is fetched from the fixture at each call, so connections changed after
        // construction are seen. The captured pointer ties the function to the fixture's lifetime.
        windowEnvironment.connections = [this] { return connections; };
        service = BonjourServerService::make(server, dialWindow, windowEnvironment,
                                             QStringLiteral(VELMOR_PROGRAM_BUNDLE "/Resources/BonjourWindow.ui"));
    }

    // Initialised before the constructor's body runs, so it is ready when make() takes it.
    std::shared_ptr<RecordingDialWindow> dialWindow = std::make_shared<RecordingDialWindow>();
    std::shared_ptr<BonjourServerService> service;
};

TEST_F(BonjourServerServiceTest, ColleaguesAndCallStatesGoThroughTheRealService)
{
    service->startBonjourServer();
    ASSERT_TRUE(service->isRunning());
    appear(u"bob@other/1"_s, {"name=Bob", "conn0001_number=+4930777", "conn0001_default=YES"});
    const auto contacts = service->contacts();
    ASSERT_EQ(contacts.size(), 1);
    EXPECT_EQ(contacts[0].first, u"bob@other/1"_s);
    EXPECT_EQ(contacts[0].second->name(), u"Bob"_s);

    service->setNewRemoteCallInfo(*RemoteCallInfo::remoteCallInfoWithUniqueClientIDConnectionIDCallStatePartyNameServiceNumber(
        u"unknown"_s, u"id-1"_s, RemoteCallStateRingin, u"Zed"_s, u"0001"_s));
    // The call state given as RemoteCallStateRingin has to come out as the text "ringing" under
    // the conn0001 prefix.
    EXPECT_EQ(published().value(u"conn0001_state"_s), Value(u"ringing"_s));
    service->stop();
    EXPECT_FALSE(service->isRunning());
}

TEST_F(BonjourServerServiceTest, TheWindowIsMadeOnceAndHiddenWhenTheServiceSwitchesItselfOff)
{
    EXPECT_EQ(service->windowController(), nullptr);
    service->showBonjourWindow();
    BonjourWindowController* window = service->windowController();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->window()->isVisible());
    service->showBonjourWindow();
    // The same pointer after a second show proves that the window was reused.
    EXPECT_EQ(service->windowController(), window);

    // The 70-character login name has to be in place before the start, which then leaves the
    // service not running. The window is already visible at this point, so finding it hidden
    // afterwards shows that the switch-off closed it.
    const ScopedEnv longLogin("USER", QByteArray(70, 'u'));
    service->startBonjourServer();
    EXPECT_FALSE(service->isRunning());
    EXPECT_FALSE(window->window()->isVisible());
}

} // namespace
} // namespace velmor::test
