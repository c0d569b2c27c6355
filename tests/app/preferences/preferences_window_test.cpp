// The preferences window as a whole: its panes, the refresh, the Contacts and Software
// Update panes, and what closing applies.

#include "preferences/settings_keys.h"
#include "update/settings_keys.h"

#include "connections/built_in_defaults.h"

#include "preferences_fixture.h"

#include "preferences/pane_frame.h"

#include "foundation/process_info.h"

#include "core/user_defaults.h"

#include "file_contents.h"

#include <gmock/gmock.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>

using namespace Qt::StringLiterals;

namespace velmor::test {
namespace {

using Pane = PreferencesPanelController::Pane;

TEST(PaneFrame, TheTopEdgeAndTheCentreStayAndTheBarsKeepTheirHeight)
{
    struct Case {
        QRect window;
        QSize current, next;
        QRect expected;
    };
    const Case cases[] = {
        // Taller and narrower: 40 wider bars (toolbar), grows downwards, centre kept.
        {{100, 200, 600, 440}, {600, 400}, {500, 500}, {150, 200, 500, 540}},
        // Shorter and wider.
        {{100, 200, 600, 440}, {600, 400}, {700, 200}, {50, 200, 700, 240}},
        // The same size.
        {{0, 0, 300, 300}, {300, 250}, {300, 250}, {0, 0, 300, 300}},
    };
    // The bars' height is the window height less the current pane height, and it is added to the
    // next pane's height. In the first case that is 440 − 400 = 40 and 500 + 40 = 540. The left
    // edge moves by half the change in width: 100 + (600 − 500) / 2 = 150, and in the second case
    // 100 + (600 − 700) / 2 = 50.
    for (const Case& c : cases)
        EXPECT_EQ(windowFrameForPane(c.window, c.current, c.next), c.expected);
}

class PreferencesWindowTest : public PreferencesFixture {
protected:
    // The window binds settings of the update check too: the program hands both tables to
    // the settings store before it starts, which registers their built-in values.
    PreferencesWindowTest()
    {
        addSettingsKeyTables({settings::preferencesSettingsKeys, settings::updateSettingsKeys});
        // Registered values are fallbacks and do not appear in persistentDomain(), which lets the
        // tests below tell a default from a setting that was written.
        defaults().registerDefaults(builtInDefaults());
    }
};

TEST_F(PreferencesWindowTest, OpensOnTheConnectionsPaneAndResizesAroundEachPane)
{
    open();
    // The panes take turns as the central widget of a QMainWindow, so the cast is needed to see
    // which one is in place.
    auto* window = qobject_cast<QMainWindow*>(controller->window());
    ASSERT_TRUE(window);
    EXPECT_EQ(controller->selectedPane(), Pane::Connections);
    EXPECT_TRUE(controller->toolbarItem(Pane::Connections)->isChecked());
    EXPECT_EQ(window->centralWidget(), controller->paneView(Pane::Connections));
    QStringList identifiers;
    for (QAction* item : controller->toolbar()->actions())
        identifiers.append(item->objectName());
    EXPECT_EQ(identifiers, (QStringList{u"Connections"_s, u"AddressSources"_s, u"Call Handling"_s, u"Software Update"_s}));

    const QRect before = window->geometry();
    // Both pane heights are read before the switch. Their difference is what the window must grow
    // or shrink by, as the bars around the pane keep their height.
    const int paneHeightBefore = controller->paneView(Pane::Connections)->height();
    const int paneHeightAfter = controller->paneView(Pane::SoftwareUpdate)->height();
    controller->toolbarItem(Pane::SoftwareUpdate)->trigger();

    EXPECT_EQ(controller->selectedPane(), Pane::SoftwareUpdate);
    EXPECT_EQ(window->centralWidget(), controller->paneView(Pane::SoftwareUpdate));
    const QRect after = window->geometry();
    EXPECT_EQ(after.top(), before.top());
    EXPECT_EQ(after.height() - before.height(), paneHeightAfter - paneHeightBefore);
    // Half of an odd change in width is no whole pixel, so the centre may move by one.
    EXPECT_NEAR(after.center().x(), before.center().x(), 1);
}

// Under TraceGUILayout a resize writes the frame before and after, each with the call stack
// that resized the window; without the key nothing of it is written.
TEST_F(PreferencesWindowTest, ResizesAreTracedWithTheirCallStackUnderTraceGUILayout)
{
    open();
    controller->showWindow();
    QWidget* window = controller->window();
    // Builds the text form of a frame used in the trace: position 10, 20 and size 600 × 400 give
    // {{10, 20}, {600, 400}}.
    const auto describe = [](QPoint at, QSize size) {
        return u"{{%1, %2}, {%3, %4}}"_s.arg(at.x()).arg(at.y()).arg(size.width()).arg(size.height());
    };
    // The untraced round has to run first, because nothing in the loop turns the key off again.
    for (const bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "traced" : "not traced");
        if (traced)
            enableTraceKeys({u"TraceGUILayout"_s});
        const QSize before = window->size();
        const QSize after = before + QSize(30, 20);
        // A resize leaves the top left corner where it is, so the one position serves for both the
        // old and the new frame.
        const QPoint at = window->frameGeometry().topLeft();
        // Capturing starts only now, so that output from opening the window or enabling the key is
        // not counted.
        CapturedStderr log;
        window->resize(after);
        QApplication::processEvents();
        const QStringList willResize =
            log.linesContaining(u"preferences window frame: %1, new frame: %2"_s.arg(describe(at, before), describe(at, after)));
        // The line written before the resize starts with the old size, so it does not match this
        // pattern and each search finds its own line.
        const QStringList didResize = log.linesContaining(u"preferences window frame: %1"_s.arg(describe(at, after)));
        EXPECT_EQ(willResize.size(), traced ? 1 : 0) << log.text().toStdString();
        EXPECT_EQ(didResize.size(), traced ? 1 : 0) << log.text().toStdString();
        // The searched text is part of a mangled C++ symbol, in which 15 is the length of the name
        // windowDidResize. It turns up once in each of the two call stacks, hence 2. Renaming that
        // method or its class means changing this text too.
        EXPECT_EQ(log.text().count(u"PreferencesPanelController15windowDidResize"_s), traced ? 2 : 0) << log.text().toStdString();
    }
}

TEST_F(PreferencesWindowTest, OnlyTheCallHandlingPaneReadsTheScriptListAgain)
{
    open();
    scriptFiles = {u"a.js"_s, u"/home/u/b.js"_s};
    controller->toolbarIconClicked(Pane::Contacts);
    controller->toolbarIconClicked(Pane::SoftwareUpdate);
    // The count is still 0 here, so opening the window has not read the list either.
    EXPECT_EQ(scriptFileReads, 0);

    controller->toolbarIconClicked(Pane::CallHandling);
    EXPECT_EQ(scriptFileReads, 1);
    EXPECT_EQ(controller->scriptFiles(), scriptFiles);
}

TEST_F(PreferencesWindowTest, ClosingAppliesTheEditsOnceAndPostsInOrder)
{
    const auto office = addScripted(u"Office"_s, {{u"server"_s, u"old.example.org"_s}});
    office->buildConnection(); // connected
    // Marks the connection as one that must be disconnected and built again before changed
    // settings take effect, which the counts at the end check.
    office->needsReconnect = true;
    open();
    controller->showWindow();
    type(u"nameField"_s, u"Desk"_s);
    controller->toolbarIconClicked(Pane::Contacts);
    controller->toolbarIconClicked(Pane::Connections);
    // Not before the window closes.
    EXPECT_EQ(office->configuration()->stringForKey(u"name"_s), u"Office"_s);
    // Typing changes only the display configuration, a working copy beside the real one. Switching
    // panes twice leaves that copy intact and does not apply it.
    EXPECT_EQ(office->displayConfiguration()->stringForKey(u"name"_s), u"Desk"_s);
    EXPECT_EQ(office->disconnects, 0);
    // The connection was already built once above, so the count is saved and only the builds
    // caused by closing are compared.
    const int builds = office->builds;

    closeWindow();

    EXPECT_EQ(office->configuration()->stringForKey(u"name"_s), u"Desk"_s);
    EXPECT_EQ(office->disconnects, 1); // the connection took its new settings once
    EXPECT_EQ(office->builds, builds + 1);
    EXPECT_EQ(storedConfiguration(u"id-1"_s).value(u"name"_s), Value("Desk"));
    // The order matters as well as the contents: validation comes first, then the notice that the
    // window closed, then the one about the default connection. Each is expected exactly once.
    EXPECT_EQ(notifications, (QStringList{u"validate"_s, kPreferencesWindowClosedNotification, kQKDefaultConnectionChangedNotification}));
}

TEST_F(PreferencesWindowTest, AWindowClosedWhileQuittingAppliesNothing)
{
    const auto office = addScripted(u"Office"_s);
    open();
    controller->showWindow();
    type(u"nameField"_s, u"Desk"_s);
    type(u"ldapPasswordField"_s, u"secret"_s);
    // The directory is fully set up, so an ordinary close would store the typed password. Only the
    // shutdown flag can be the reason that it is not stored.
    defaults().setObject(u"LDAPEnabled"_s, true);
    defaults().setObject(u"LDAPServer"_s, u"ldap.example.org"_s);
    defaults().setObject(u"LDAPUserDN"_s, u"cn=me"_s);
    shuttingDown = true;

    closeWindow();

    EXPECT_EQ(office->configuration()->stringForKey(u"name"_s), u"Office"_s);
    EXPECT_TRUE(notifications.isEmpty());
    EXPECT_EQ(store->ldapPasswordForServer(u"ldap.example.org"_s, u"cn=me"_s), QString());
}

TEST_F(PreferencesWindowTest, ShowingTheWindowDiscardsEditsThatWereNotApplied)
{
    const auto office = addScripted(u"Office"_s);
    open();
    controller->showWindow();
    type(u"nameField"_s, u"Desk"_s);
    // hide() does not go through closing, so the edit is left in the display configuration. The
    // next showWindow() must replace it with the real value.
    controller->window()->hide(); // hidden without closing: nothing applied

    controller->showWindow();

    EXPECT_EQ(office->displayConfiguration()->stringForKey(u"name"_s), u"Office"_s);
    EXPECT_EQ(control<QLineEdit>(u"nameField"_s)->text(), u"Office"_s);
}

TEST_F(PreferencesWindowTest, TheLdapPasswordGoesToTheSecretStoreOnlyWhenTheDirectoryIsSetUp)
{
    struct Case {
        const char* name;
        bool enabled;
        QString server;
        QString typed;
        QString stored;
    };
    // The second case clears the field by program and not by typing, so the stored password must
    // stay. In the third the directory is off, and the text in the field is ignored although it is
    // not empty.
    const Case cases[] = {
        {"set up", true, u"ldap.example.org"_s, u"s3cret"_s, u"s3cret"_s},
        {"an empty field keeps the stored one", true, u"ldap.example.org"_s, QString(), u"before"_s},
        {"directory off", false, u"ldap.example.org"_s, u"s3cret"_s, u"before"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store outlives each round, so the starting password is put back; otherwise the
        // result of one case would leak into the next.
        store->setLDAPPassword(u"before"_s, u"ldap.example.org"_s, u"cn=me"_s);
        defaults().setObject(u"LDAPEnabled"_s, c.enabled);
        defaults().setObject(u"LDAPServer"_s, c.server);
        defaults().setObject(u"LDAPUserDN"_s, u"cn=me"_s);
        open();
        controller->showWindow();
        auto* field = control<QLineEdit>(u"ldapPasswordField"_s);
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        if (c.enabled) {
            EXPECT_EQ(field->text(), u"before"_s); // shown from the secret store
        }
        // setText() does not count as typing by the user. That makes no difference for a filled
        // field but decides what an empty one means.
        field->setText(c.typed);

        closeWindow();

        EXPECT_EQ(store->ldapPasswordForServer(u"ldap.example.org"_s, u"cn=me"_s), c.stored);
        // The password belongs in the secret store alone, so the settings file on disk must not
        // contain it in any of the cases.
        EXPECT_FALSE(readFile(defaults().persistentDomainPath()).contains("s3cret"));
        // The next round opens a new controller, which must not inherit the field state or edits
        // of this one.
        controller.reset();
    }
}

// "Not touched" and "emptied by the user" are two answers: only the second deletes.
TEST_F(PreferencesWindowTest, ALdapPasswordFieldTheUserEmptiedDeletesTheStoredPassword)
{
    store->setLDAPPassword(u"before"_s, u"ldap.example.org"_s, u"cn=me"_s);
    defaults().setObject(u"LDAPEnabled"_s, true);
    defaults().setObject(u"LDAPServer"_s, u"ldap.example.org"_s);
    defaults().setObject(u"LDAPUserDN"_s, u"cn=me"_s);
    open();
    controller->showWindow();
    ASSERT_EQ(control<QLineEdit>(u"ldapPasswordField"_s)->text(), u"before"_s);

    // Emptying the field through type() counts as an edit by the user, unlike the setText() call
    // further down.
    type(u"ldapPasswordField"_s, QString());
    closeWindow();

    EXPECT_EQ(store->ldapPasswordForServer(u"ldap.example.org"_s, u"cn=me"_s), QString());

    // Shown empty now and closed untouched: nothing stored, nothing asked of the store.
    store->setLDAPPassword(u"set elsewhere"_s, u"ldap.example.org"_s, u"cn=me"_s);
    controller->showWindow();
    // The field is emptied without an edit, so closing must not delete the password that was set
    // in the meantime.
    control<QLineEdit>(u"ldapPasswordField"_s)->setText(QString());
    closeWindow();
    EXPECT_EQ(store->ldapPasswordForServer(u"ldap.example.org"_s, u"cn=me"_s), u"set elsewhere"_s);
}

// The lock's password dialog takes the focus and gives it back: the application becomes
// active again with the window open. What the user chose there is written only on
// closing, so it must survive that.
TEST_F(PreferencesWindowTest, BecomingActiveAgainKeepsTheChoicesTheWindowWritesOnClosing)
{
    scriptFiles = {u"a.js"_s, u"b.js"_s};
    store->setLDAPPassword(u"before"_s, u"ldap.example.org"_s, u"cn=me"_s);
    defaults().setObject(u"LDAPEnabled"_s, true);
    defaults().setObject(u"LDAPServer"_s, u"ldap.example.org"_s);
    defaults().setObject(u"LDAPUserDN"_s, u"cn=me"_s);
    defaults().setObject(u"DisplayFavoriteCategoryInDock"_s, true);
    open();
    controller->showWindow();
    controller->toolbarIconClicked(Pane::CallHandling);

    type(u"ldapPasswordField"_s, u"typed"_s);
    auto* favourites = control<QComboBox>(u"favoritesPopup"_s);
    favourites->setCurrentIndex(favourites->findText(u"Work"_s));
    auto* scripts = control<QComboBox>(u"callScriptPopup"_s);
    // Item 0 is the empty choice, so index 2 stands for the second script, b.js.
    scripts->setCurrentIndex(2);
    auto* format = control<QComboBox>(u"callScriptNumberTypePopup"_s);
    ASSERT_GE(format->count(), 2);
    // Picks an entry other than the current one, so that a refresh falling back to the old choice
    // would be noticed.
    const int chosenFormat = format->currentIndex() == 0 ? 1 : 0;
    format->setCurrentIndex(chosenFormat);
    // Meanwhile another program changes a bound setting.
    defaults().setObject(u"LDAPSearchBase"_s, u"o=elsewhere"_s);

    // The refresh is called directly, with no need for a real change of focus. It has to treat two
    // kinds of control differently: choices held until closing stay as they are, while bound
    // fields take the new value from the settings.
    controller->applicationWillBecomeActive();

    EXPECT_EQ(control<QLineEdit>(u"ldapPasswordField"_s)->text(), u"typed"_s);
    EXPECT_EQ(favourites->currentText(), u"Work"_s);
    EXPECT_EQ(scripts->currentIndex(), 2);
    EXPECT_EQ(format->currentIndex(), chosenFormat);
    // Shows that the refresh did run; without it, the checks above would also pass if nothing had
    // happened.
    EXPECT_EQ(control<QLineEdit>(u"ldapSearchBaseField"_s)->text(), u"o=elsewhere"_s);

    closeWindow();
    EXPECT_EQ(store->ldapPasswordForServer(u"ldap.example.org"_s, u"cn=me"_s), u"typed"_s);
    EXPECT_EQ(defaults().stringForKey(u"FavoritesCategory"_s), u"Work"_s);
    EXPECT_EQ(defaults().stringForKey(u"ActiveCallScript"_s), u"b.js"_s);
}

// A folder not mounted yet or a group renamed elsewhere: the stored group is not listed
// at the moment, and closing must not take it for "no group".
TEST_F(PreferencesWindowTest, AFavouritesGroupTheContactsDoNotListNowIsKept)
{
    defaults().setObject(u"DisplayFavoriteCategoryInDock"_s, true);
    defaults().setObject(u"FavoritesCategory"_s, u"Mounted later"_s);
    open();
    controller->showWindow();
    auto* popup = control<QComboBox>(u"favoritesPopup"_s);
    // The stored name is offered as the current item although the contacts do not list it, so
    // closing writes the same name back.
    EXPECT_EQ(popup->currentText(), u"Mounted later"_s);
    closeWindow();
    EXPECT_EQ(defaults().stringForKey(u"FavoritesCategory"_s), u"Mounted later"_s);

    controller->showWindow();
    // The popup fetched earlier is still valid, because closing the window keeps the controller
    // and its controls. A real choice must still replace the kept name.
    popup->setCurrentIndex(popup->findText(u"Family"_s));
    closeWindow();
    EXPECT_EQ(defaults().stringForKey(u"FavoritesCategory"_s), u"Family"_s);
}

// The texts name the program as it is shown everywhere else, and point to nothing the
// program lacks (it has no menu item that checks for updates).
TEST_F(PreferencesWindowTest, TheTextsNameTheProgramByItsDisplayName)
{
    open();
    const QString name = QKFoundation::shortApplicationName();
    const QString bringToFront = control<QCheckBox>(u"bringVelmorToFrontButton"_s)->text();
    EXPECT_EQ(bringToFront, u"Bring %1 to front when a call comes in"_s.arg(name));
    const QString update = control<QLabel>(u"softwareUpdateTopTextField"_s)->text();
    EXPECT_TRUE(update.startsWith(u"Should %1 automatically check for updates?"_s.arg(name))) << update.toStdString();
    EXPECT_FALSE(update.contains(u"menu"_s)) << update.toStdString();
    // If the program's display name is itself velmor, the texts rightly contain it and this check
    // would fail for no reason.
    if (name != u"velmor"_s) {
        EXPECT_FALSE(bringToFront.contains(u"velmor"_s));
        EXPECT_FALSE(update.contains(u"velmor"_s));
    }
}

TEST_F(PreferencesWindowTest, TheFavouritesGroupComesFromTheContactGroupsAndIsWrittenOnClosing)
{
    open();
    auto* popup = control<QComboBox>(u"favoritesPopup"_s);
    controller->showWindow();
    EXPECT_EQ(popup->count(), 0); // not offered while the tray menu lists no group
    closeWindow();
    // An empty popup has no choice to save, so closing must leave the key unwritten and not store
    // an empty name.
    EXPECT_FALSE(defaults().persistentDomain().contains(u"FavoritesCategory"_s));

    defaults().setObject(u"DisplayFavoriteCategoryInDock"_s, true);
    // The setting changed while the window was closed, so showing it again must fill the popup
    // that was empty before.
    controller->showWindow();
    EXPECT_EQ(popup->count(), 3);
    EXPECT_EQ(popup->currentText(), u"velmor"_s); // the registered default
    popup->setCurrentIndex(popup->findText(u"Work"_s));
    closeWindow();

    EXPECT_EQ(defaults().stringForKey(u"FavoritesCategory"_s), u"Work"_s);
}

TEST_F(PreferencesWindowTest, BoundControlsWriteTheirSettingsAndARefreshWritesNone)
{
    open();
    controller->showWindow();
    // Taken after the window was filled. Setting controls during a refresh must not be mistaken
    // for input by the user, or defaults would end up as stored settings.
    const Dictionary before = defaults().persistentDomain();
    controller->updateUserInterface();
    EXPECT_EQ(defaults().persistentDomain(), before);

    control<QCheckBox>(u"bringVelmorToFrontButton"_s)->click();
    type(u"ldapServerField"_s, u"ldap.example.org"_s);
    auto* interval = control<QComboBox>(u"checkIntervalPopup"_s);
    EXPECT_EQ(interval->currentText(), u"Weekly"_s); // the built-in default, 604800 seconds
    // Bound controls write at once, without waiting for the window to close. A day is 24 × 3600 =
    // 86400 seconds, a seventh of the weekly 604800, and it is stored as text.
    interval->setCurrentIndex(interval->findText(u"Daily"_s));

    EXPECT_TRUE(defaults().boolForKey(u"PutAppToFrontWithIncomingCall"_s));
    EXPECT_EQ(defaults().stringForKey(u"LDAPServer"_s), u"ldap.example.org"_s);
    EXPECT_EQ(defaults().objectForKey(u"UpdateCheckInterval"_s), Value("86400"));

    // A setting changed elsewhere shows at the next refresh.
    defaults().setObject(u"LDAPServer"_s, u"other.example.org"_s);
    // A bound field does not follow a change made elsewhere by itself; it is read again by this
    // call.
    controller->updateUserInterface();
    EXPECT_EQ(control<QLineEdit>(u"ldapServerField"_s)->text(), u"other.example.org"_s);
}

TEST_F(PreferencesWindowTest, TheMoreInfoDisclosureGrowsAndShrinksTheWindowByTheSameHeight)
{
    open();
    controller->toolbarIconClicked(Pane::SoftwareUpdate);
    QWidget* window = controller->window();
    const QRect before = window->geometry();
    const int paneBefore = controller->paneView(Pane::SoftwareUpdate)->height();

    // The first click opens the text and the second closes it. The frame must then match exactly,
    // since a difference of even one pixel would add up with repeated use.
    click(u"softwareUpdateMoreInfoDisclosureButton"_s);
    EXPECT_TRUE(controller->isShowingMoreSoftwareUpdateInfo());
    EXPECT_GT(window->geometry().height(), before.height());
    EXPECT_EQ(window->geometry().top(), before.top());
    click(u"softwareUpdateMoreInfoDisclosureButton"_s);

    EXPECT_FALSE(controller->isShowingMoreSoftwareUpdateInfo());
    EXPECT_EQ(window->geometry(), before);
    EXPECT_EQ(controller->paneView(Pane::SoftwareUpdate)->height(), paneBefore);
}

TEST_F(PreferencesWindowTest, BecomingActiveWhileHiddenOnlyRereadsTheTraceKeys)
{
    addScripted(u"Office"_s);
    open();
    controller->toolbarIconClicked(Pane::CallHandling);
    // Selecting the pane has already read the list, so later reads are compared with this count.
    const int reads = scriptFileReads;
    controller->applicationWillBecomeActive();
    EXPECT_EQ(scriptFileReads, reads);

    controller->showWindow();
    controller->applicationWillBecomeActive();
    // Showing the window and becoming active together may cost only one further read of the list.
    EXPECT_EQ(scriptFileReads, reads + 1);
}

} // namespace
} // namespace velmor::test

namespace velmor::test {
namespace {

TEST_F(PreferencesWindowTest, ClosingWritesTheChosenCallScriptAndTheTestButtonShowsACard)
{
    // The list has to be in place before the pane is selected, as that is when it is read.
    scriptFiles = {u"a.js"_s, u"b.js"_s};
    open();
    controller->showWindow();
    controller->toolbarIconClicked(Pane::CallHandling);
    auto* scripts = control<QComboBox>(u"callScriptPopup"_s);
    ASSERT_EQ(scripts->count(), 3); // the empty item, then one per script
    scripts->setCurrentIndex(2);
    // Unlike the bound controls, the script popup leaves the settings untouched when its choice
    // changes.
    EXPECT_FALSE(defaults().persistentDomain().contains(u"ActiveCallScript"_s)); // only on closing

    closeWindow();
    EXPECT_EQ(defaults().stringForKey(u"ActiveCallScript"_s), u"b.js"_s);

    // The button is looked up by its caption. The loop would click every match, so the count of
    // one card below also shows that there is just one such button.
    for (QAbstractButton* button : controller->paneView(Pane::CallHandling)->findChildren<QAbstractButton*>())
        if (button->text().contains(u"Test Caller Card"_s))
            button->click();
    EXPECT_EQ(testCardsShown, 1);
}

} // namespace
} // namespace velmor::test
