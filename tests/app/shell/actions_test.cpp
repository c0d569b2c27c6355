// The menu actions, chosen from the main menu: what each hands to the desktop (recorded in
// place of opening it), to the preferences window and to Local Users, and what the
// acknowledgements panel and the call-points window show.

#include "shell_fixture.h"

#include "captured_stderr.h"
#include "file_contents.h"
#include "log_messages.h"
#include "qt_printers.h"

#include "foundation/QKLogFile.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QUrlQuery>

namespace velmor::test {
namespace {

// The fixture's tests trigger a menu item, or call the controller's method behind it, and then
// compare what arrived at a recorder. start() writes an Info.plist, makes that folder the main
// bundle, hands the two recording services and a URL-collecting openURL to the controller, and
// loads the menus, so it has to run before menu() or controller is used. Tests with a table of
// cases call start() afresh for each case and drop the controller afterwards. The recorders belong
// to the fixture and outlive each controller, so whatever they gathered has to be cleared between
// cases.
class RecordingPreferencesWindow final : public PreferencesWindowService {
public:
    void initWithScriptFiles(const QStringList&) override {}
    void updateConnectionList() override {}
    void showWindow() override { ++shown; }
    int shown = 0;
};

// The window is kept as a flag that show sets and hide clears, so a test can check both
// directions, while reresolve() is counted so that a second, unwanted call would show. contacts()
// answers with an empty list, so no colleagues come from here.
class RecordingLocalUsers final : public LocalUsersService {
public:
    void startBonjourServer() override { running = true; }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
    QList<std::pair<QString, std::shared_ptr<Contact>>> contacts() override { return {}; }
    void reresolve() override { ++reresolved; }
    void setNewRemoteCallInfo(const RemoteCallInfo&) override {}
    void showBonjourWindow() override { windowShown = true; }
    void hideBonjourWindow() override { windowShown = false; }
    bool running = false;
    bool windowShown = false;
    int reresolved = 0;
};

class ActionsTest : public ShellFixture {
protected:
    // Initialised and given its menus, with the desktop's handler recorded, the strings given added to the
    // program's and the Info.plist entries given added to its own.
    void start(const QString& extraStrings = {}, const Dictionary& extraInfo = {})
    {
        // The text goes behind what the file already holds, so a caller has to pass whole entries,
        // each with its semicolon and line end. Both files are written before the bundle object is
        // made below, so it can't meet a half-prepared folder.
        if (!extraStrings.isEmpty()) {
            const QString strings = resourcesFolder() + QStringLiteral("/en.lproj/Localizable.strings");
            writeFile(strings, readFile(strings) + extraStrings.toUtf8());
        }
        // The feedback test relies on these values: short name Velmor, version 5.2 and build 5200
        // give the subject that begins "Velmor 5.2 (5200)".
        Dictionary info{{QStringLiteral("CFBundleIdentifier"), Value(QStringLiteral("org.velmor.test"))},
                        {QStringLiteral("NSHumanReadableShortName"), Value(QStringLiteral("Velmor"))},
                        {QStringLiteral("CFBundleShortVersionString"), Value(QStringLiteral("5.2"))},
                        {QStringLiteral("CFBundleVersion"), Value(QStringLiteral("5200"))}};
        for (auto it = extraInfo.cbegin(); it != extraInfo.cend(); ++it)
            info.insert(it.key(), it.value());
        writePlist(bundleFolder() + QStringLiteral("/Info.plist"), info);
        Bundle::setMainBundle(Bundle::bundleWithPath(bundleFolder()));

        ShellServices s = services();
        // The controller and the fixture share these two objects, which is how a test can read the
        // counters after an action.
        s.preferencesWindow = preferences;
        s.localUsers = colleagues;
        AppController::Platform platform = fakePlatform();
        // URLs are collected in the order of the calls, and the true tells the controller that the
        // page was opened. The lambda holds the fixture's pointer, so it may be called only while
        // the fixture lives.
        platform.openURL = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        // ASSERT_TRUE needs a function that returns void. On failure it leaves start() before the
        // menus are set, but not the test that called start().
        ASSERT_TRUE(initController(std::move(s), std::move(platform)));
        controller->setMainMenu(loadMainMenu());
    }
    QString bundleFolder() const { return applicationsFolder() + QStringLiteral("/Velmor"); }
    // Dereferences the controller's menu without a check, so it is valid only after start() has
    // set one and before controller.reset().
    const MainMenu& menu() const { return *controller->mainMenu(); }
    // Gives null when no action under the menu bar has this object name, so callers assert the
    // result before they trigger it.
    QAction* helpItem(const QString& objectName) const { return menu().menuBar->findChild<QAction*>(objectName); }

    std::shared_ptr<RecordingPreferencesWindow> preferences = std::make_shared<RecordingPreferencesWindow>();
    std::shared_ptr<RecordingLocalUsers> colleagues = std::make_shared<RecordingLocalUsers>();
    QList<QUrl> opened;
};

TEST_F(ActionsTest, FoldersOpenInTheFileBrowser)
{
    start();
    menu().logFolderMenuItem->trigger();
    menu().extrasMenuItem->trigger();
    // Comparing whole lists checks the order and the number of calls too: one file URL for each
    // item, the log folder first.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl::fromLocalFile(QKLogFile::standardLogFolder()),
                                   QUrl::fromLocalFile(bundleFolder() + QStringLiteral("/Extras"))}));
}

// The folder the Extras item opens is laid out in the program's bundle, with something in it.
TEST(ProgramBundle, HasAnExtrasFolder)
{
    const QDir extras(QStringLiteral(VELMOR_PROGRAM_BUNDLE "/Extras"));
    ASSERT_TRUE(extras.exists());
    // Without NoDotAndDotDot the entries "." and ".." would make even an empty folder pass. Hidden
    // files are not listed, so one of those alone does not count as content.
    EXPECT_FALSE(extras.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(ActionsTest, WebPagesOpenOnlyWhenTheStringsNameAWebAddress)
{
    struct Case {
        const char* name;
        QString strings;
        // A pointer to the member function lets one loop run all three page actions without going
        // through the menu.
        void (AppController::*action)();
        QString opened; // empty: nothing
        QString logged;
    };
    // The cases cover three outcomes. An http or https address is opened as it stands; another
    // scheme, such as javascript: or file:, opens nothing and logs the refused value; a missing
    // key logs that it is not set. Release notes differ in the last case, because a built-in
    // address is opened instead.
    const QList<Case> cases{
        {"help not translated", {}, &AppController::openHelpURL, {}, "Cannot open help page, QKHelpURL not set in localized strings"},
        {"help", "\"QKHelpURL\" = \"https://help.velmor.org/\";\n", &AppController::openHelpURL, "https://help.velmor.org/", {}},
        {"help that runs a script",
         "\"QKHelpURL\" = \"javascript:alert(1)\";\n",
         &AppController::openHelpURL,
         {},
         "QKHelpURL is not a web address: javascript:alert(1)"},
        {"help that names a file",
         "\"QKHelpURL\" = \"file:///etc/passwd\";\n",
         &AppController::openHelpURL,
         {},
         "QKHelpURL is not a web address: file:///etc/passwd"},
        {"data protection not translated",
         {},
         &AppController::openDataProtectionInfoURL,
         {},
         "Cannot open data protection info page, QKDataProtectionInfoURL not set in localized strings"},
        {"data protection",
         "\"QKDataProtectionInfoURL\" = \"http://velmor.org/privacy\";\n",
         &AppController::openDataProtectionInfoURL,
         "http://velmor.org/privacy",
         {}},
        {"release notes built in", {}, &AppController::openReleaseNotesURL, "https://www.velmor.org/release-notes/", {}},
        {"release notes",
         "\"QKReleaseNotesURL\" = \"https://velmor.org/notes/5.2\";\n",
         &AppController::openReleaseNotesURL,
         "https://velmor.org/notes/5.2",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        start(c.strings);
        // Made after start(), so messages from setting up the controller are not captured and the
        // count of one below covers the action alone.
        CapturedStderr captured;
        ((*controller).*c.action)();
        EXPECT_EQ(opened, c.opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(c.opened)});
        if (!c.logged.isEmpty()) {
            EXPECT_EQ(captured.linesContaining(c.logged).size(), 1) << captured.text().toStdString();
        }
        // start() appends to the strings file, so the program's own text has to be put back after
        // each case. Otherwise the QKHelpURL of the "help" case would still be there when the next
        // case adds its javascript: address, leaving two entries for one key.
        controller.reset();
        writeFile(resourcesFolder() + QStringLiteral("/en.lproj/Localizable.strings"),
                  readFile(QStringLiteral(VELMOR_PROGRAM_BUNDLE "/Resources/en.lproj/Localizable.strings")));
    }
}

TEST_F(ActionsTest, TheHelpMenuCarriesTheTranslatedPages)
{
    start("\"QKHelpURL\" = \"https://help.velmor.org/\";\n"
          "\"QKDataProtectionInfoURL\" = \"https://velmor.org/privacy\";\n"
          "\"QKReleaseNotesMenuTitle\" = \"Release Notes\";\n"
          "\"QKReleaseNotesURL\" = \"https://velmor.org/notes\";\n");
    menu().helpMenuItem->trigger();
    ASSERT_TRUE(helpItem(QStringLiteral("dataProtectionMenuItem")));
    helpItem(QStringLiteral("dataProtectionMenuItem"))->trigger();
    ASSERT_TRUE(helpItem(QStringLiteral("releaseNotesMenuItem")));
    helpItem(QStringLiteral("releaseNotesMenuItem"))->trigger();
    // The three addresses are expected in the order in which the items were triggered, so a title
    // wired to the wrong page fails here.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://help.velmor.org/")), QUrl(QStringLiteral("https://velmor.org/privacy")),
                                   QUrl(QStringLiteral("https://velmor.org/notes"))}));
}

TEST_F(ActionsTest, FeedbackIsAMailWithTheVersionInItsSubject)
{
    struct Case {
        const char* name;
        Dictionary info;
        QString address;
    };
    const QList<Case> cases{
        {"built-in address", {}, QStringLiteral("feedback@velmor.org")},
        {"the bundle's address",
         {{QStringLiteral("QKFeedbackAddress"), Value(QStringLiteral("support@example.org"))}},
         QStringLiteral("support@example.org")},
        // What the address holds stays in the address: no recipient or header is added.
        {"an address with a query",
         {{QStringLiteral("QKFeedbackAddress"), Value(QStringLiteral("a@example.org?cc=b@example.org&body=x"))}},
         QStringLiteral("a@example.org?cc=b@example.org&body=x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        start({}, c.info);
        menu().feedbackMenuItem->trigger();
        ASSERT_EQ(opened.size(), 1);
        const QUrl& mail = opened.first();
        EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
        EXPECT_EQ(mail.path(QUrl::FullyDecoded), c.address);
        const QUrlQuery query(mail);
        // Exactly subject and body: a cc or second body that leaked out of the address would raise
        // the count.
        EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 2);
        EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Velmor 5.2 (5200) Feedback ()"));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
                  QStringLiteral("Please do not change the subject of this email."));
        controller.reset();
    }
}

TEST_F(ActionsTest, WindowsOfTheNeighboursOpenThroughTheirServices)
{
    start();
    menu().preferencesMenuItem->trigger();
    EXPECT_EQ(preferences->shown, 1);
    menu().localUsersMenuItem->trigger();
    EXPECT_TRUE(colleagues->windowShown);
    menu().reresolveMenuItem->trigger();
    EXPECT_EQ(colleagues->reresolved, 1);
    // Hiding is called on the controller directly, and the flag set by the menu item above shows
    // that it reached the service.
    controller->hideBonjourWindow();
    EXPECT_FALSE(colleagues->windowShown);

    // The window is recognised by a visible top-level widget with a child table named
    // callListTable, since the test holds no pointer to it.
    const auto callPointsWindows = [] {
        int count = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->findChild<QTableWidget*>(QStringLiteral("callListTable")))
                ++count;
        return count;
    };
    // Top-level widgets belong to the whole process, so the test compares with the count before
    // the click instead of expecting exactly one.
    const int before = callPointsWindows();
    menu().callPointsMenuItem->trigger();
    EXPECT_EQ(callPointsWindows(), before + 1);
}

TEST_F(ActionsTest, AcknowledgementsAreReadOnceAndTriedAgainAfterAFailure)
{
    const QString resource = resourcesFolder() + QStringLiteral("/Acknowledgements.html");
    // Kept in memory because the resource is deleted before start() and written back later for the
    // second attempt.
    const QByteArray text = readFile(resource);
    ASSERT_TRUE(QFile::remove(resource));
    start();
    {
        CapturedStderr captured;
        menu().acknowledgementsMenuItem->trigger();
        EXPECT_EQ(captured.linesContaining(QStringLiteral("Cannot open acknowledgements page ((null))")).size(), 1)
            << captured.text().toStdString();
    }
    // A failed read must leave the panel closed, not show it empty.
    EXPECT_FALSE(menu().acknowledgementsPanel->isVisible());

    writeFile(resource, text);
    // The same controller is used again, so this passes only if the earlier failure was not
    // remembered as a finished load.
    menu().acknowledgementsMenuItem->trigger();
    EXPECT_TRUE(menu().acknowledgementsPanel->isVisible());
    EXPECT_TRUE(menu().acknowledgementsTextView->toPlainText().contains(QStringLiteral("OpenSSL 3")));
    EXPECT_TRUE(menu().acknowledgementsTextView->toHtml().contains(QStringLiteral("font-weight"))) << "rich text";

    // Loaded once: the panel keeps its text when the resource goes.
    ASSERT_TRUE(QFile::remove(resource));
    // Hidden first, so that being visible afterwards proves the item showed the panel again and it
    // was not simply still open.
    menu().acknowledgementsPanel->hide();
    menu().acknowledgementsMenuItem->trigger();
    EXPECT_TRUE(menu().acknowledgementsPanel->isVisible());
}

} // namespace
} // namespace velmor::test
