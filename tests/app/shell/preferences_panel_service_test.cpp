// The shell's preferences window: the real window, given the application delegate's
// answers.

#include "shell_fixture.h"

#include "shell/services/PreferencesPanelService.h"

#include "preferences/PreferencesPanelController.h"

#include "core/notification_center.h"

using namespace Qt::StringLiterals;

namespace velmor::test {
namespace {

// Runs the preferences service against a bundle filled with the program's own interface and
// binding files, so the window under test is built from real resources. The constructor copies
// those files and makes that bundle the main one before the test starts the shell. The test then
// shows and closes one window twice, before and after the controller is told to terminate, and
// counts the closing notifications.
class PreferencesPanelServiceTest : public ShellFixture {
protected:
    PreferencesPanelServiceTest()
    {
        // EXPECT_TRUE, because gtest's fatal ASSERT macros return and cannot be used in a
        // constructor.
        for (const QString& file : {u"Preferences.ui"_s, u"PreferencesBindings.plist"_s, u"CallHandlingPane.ui"_s,
                                    u"ContactSourcesPane.ui"_s, u"SoftwareUpdatePane.ui"_s, u"ConnectionsPane.ui"_s})
            EXPECT_TRUE(QFile::copy(QStringLiteral(VELMOR_PROGRAM_BUNDLE "/Resources/") + file, resourcesFolder() + u'/' + file))
                << file.toStdString();
        Bundle::setMainBundle(Bundle::bundleWithPath(applicationsFolder() + u"/Velmor"_s));
    }
};

TEST_F(PreferencesPanelServiceTest, ShowsTheRealWindowAndAppliesOnClosingUnlessTheApplicationQuits)
{
    startUp();
    PreferencesPanelService::DelegateAnswers answers;
    // Asks the controller at each call, so this one service sees the answer change once
    // termination begins.
    answers.applicationIsShuttingDown = [this] { return controller->applicationIsShuttingDown(); };
    PreferencesPanelService service(nullptr, std::move(answers));
    service.initWithScriptFiles({u"a.js"_s});
    ASSERT_TRUE(service.controller());
    EXPECT_EQ(service.controller()->scriptFiles(), QStringList{u"a.js"_s});
    int closings = 0;
    const ObserverToken token = NotificationCenter::defaultCenter().addObserver(kPreferencesWindowClosedNotification, nullptr,
                                                                                [&](const Notification&) { ++closings; });

    service.showWindow();
    ASSERT_TRUE(service.controller()->window()->isVisible());
    service.controller()->window()->close();
    EXPECT_EQ(closings, 1);

    // The application delegate's answer decides: quitting applies nothing.
    controller->applicationWillTerminate();
    service.showWindow();
    service.controller()->window()->close();
    // Still 1: the second close posted no notification.
    EXPECT_EQ(closings, 1);
}

} // namespace
} // namespace velmor::test
