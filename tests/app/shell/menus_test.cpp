// The Connections menu and the tray (Dock) menu of favourites, offscreen, with the test
// plug-in's lines and a table of contacts groups.

#include "shell_fixture.h"

#include "shell/RepresentedMenuItem.h"
#include "shell/TrayIcon.h"

#include "contacts/Contact.h"
#include "contacts/PhoneNumber.h"

#include "qt_printers.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>

namespace velmor::test {
namespace {

// Asks the controller on each call, so that a test which has caused a rebuild looks at the current
// menu.
QMenu* connectionsMenu(const AppController& controller)
{
    return controller.mainMenu()->connectionsMenu;
}

// The menu as the user sees it once it opens.
void aboutToShow(QMenu* menu)
{
    // Only the signal is sent; no popup opens. Slots connected directly have run when this
    // returns, so the items can be read right after it.
    Q_EMIT menu->aboutToShow();
}

// Compares the whole text, so a suffix such as " (Connecting...)" and a doubled "&&" belong to the
// title. Returns the first match or null; tests that use the result unchecked rely on the item
// being there.
QAction* itemTitled(QMenu* menu, const QString& title)
{
    for (QAction* item : menu->actions())
        if (item->text() == title)
            return item;
    return nullptr;
}

// Lines have to be stored before startUp(), which brings the program up with the lines in the
// settings.
class ConnectionsMenuTest : public ShellFixture {};

TEST_F(ConnectionsMenuTest, TheFirstNineActiveLinesCarryTheKeysInListOrder)
{
    // Twelve active lines with two inactive ones among them, and one without a name.
    QStringList names;
    for (int n = 1; n <= 12; ++n) {
        if (n == 3)
            storeTestLine(QStringLiteral("Off A"), QStringLiteral("succeed"), false);
        if (n == 8) {
            storeTestLine(QStringLiteral("Off B"), QStringLiteral("succeed"), false);
            storeTestLine(QString());
        }
        storeTestLine(QStringLiteral("Line %1").arg(n));
    }
    startUp();

    struct Expected {
        QString title;
        QString shortcut;
    };
    const QList<Expected> expected{
        {"Line 1", "Ctrl+1"}, {"Line 2", "Ctrl+2"}, {"Off A", ""},        {"Line 3", "Ctrl+3"}, {"Line 4", "Ctrl+4"},
        {"Line 5", "Ctrl+5"}, {"Line 6", "Ctrl+6"}, {"Line 7", "Ctrl+7"}, {"Off B", ""},        {"Line 8", "Ctrl+8"},
        {"Line 9", "Ctrl+9"}, {"Line 10", ""},      {"Line 11", ""},      {"Line 12", ""},
    };
    const QList<QAction*> items = connectionsMenu(*controller)->actions();
    // An ASSERT, since the loop below indexes both lists with the same number and would run past
    // the shorter one.
    ASSERT_EQ(items.size(), expected.size()) << "the line without a name has no item";
    for (qsizetype i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(expected[i].title.toStdString());
        EXPECT_EQ(items[i]->text(), expected[i].title);
        // PortableText spells the key as "Ctrl+1" on every platform, where the native form
        // differs. An item without a key gives an empty string.
        EXPECT_EQ(items[i]->shortcut().toString(QKeySequence::PortableText), expected[i].shortcut);
    }
}

// Of the two connected lines only the default one is ticked, while both can be chosen. Failed and
// inactive lines keep their plain title and are merely disabled; the suffix is for a line that is
// still connecting. The rows are compared in the order in which the lines are stored.
TEST_F(ConnectionsMenuTest, MarksTitlesAndEnablingFollowTheLinesState)
{
    storeTestLine(QStringLiteral("Office"));
    storeTestLine(QStringLiteral("Lab"), QStringLiteral("pending"));
    storeTestLine(QStringLiteral("Home"), QStringLiteral("fail"));
    storeTestLine(QStringLiteral("Branch"));
    storeTestLine(QStringLiteral("Old"), QStringLiteral("succeed"), false);
    startUp();
    QMenu* menu = connectionsMenu(*controller);
    aboutToShow(menu);

    struct Row {
        QString title;
        bool enabled;
        bool checked;
    };
    const QList<Row> rows{
        {"Office", true, true},                // connected and the default line
        {"Lab (Connecting...)", false, false}, // connecting
        {"Home", false, false},                // failed
        {"Branch", true, false},               // connected
        {"Old", false, false},                 // inactive
    };
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].title.toStdString());
        EXPECT_EQ(items[i]->text(), rows[i].title);
        EXPECT_EQ(items[i]->isEnabled(), rows[i].enabled);
        EXPECT_EQ(items[i]->isChecked(), rows[i].checked);
    }
}

// The pointer to the item is kept through both changes of state and the menu is never told that it
// will show. The item itself must therefore be updated when the line changes; refreshing it only
// on aboutToShow would leave its key dead until the user opened the menu.
TEST_F(ConnectionsMenuTest, ALineThatConnectsLaterCanBeChosenByItsKeyWithoutTheMenuShowing)
{
    storeTestLine(QStringLiteral("Office"), QStringLiteral("pending"));
    storeTestLine(QStringLiteral("Branch"), QStringLiteral("pending"));
    startUp();
    // Found by its title with the suffix, which it loses below. Later checks use this pointer, not
    // the title.
    QAction* branch = itemTitled(connectionsMenu(*controller), QStringLiteral("Branch (Connecting...)"));
    ASSERT_TRUE(branch);
    EXPECT_EQ(branch->shortcut().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+2"));
    EXPECT_FALSE(branch->isEnabled()) << "still connecting";
    const auto lines = QKConnectionManager::sharedInstance()->connectionList().connections();
    ASSERT_EQ(lines.size(), 2);
    // Index 1 is Branch, the second line stored. The call reports success by hand, since a
    // "pending" line does not connect by itself.
    lines.at(1)->connectionSucceeded();
    // A disabled item's key does nothing: the key must work as soon as the line is up.
    EXPECT_TRUE(branch->isEnabled());
    EXPECT_EQ(branch->text(), QStringLiteral("Branch")) << "no longer connecting";
    lines.at(1)->disconnect();
    EXPECT_FALSE(branch->isEnabled());
}

// Choosing a line has to reach four places: the connection manager, the stored descriptions, the
// dial window's title and the ticks of the menu.
TEST_F(ConnectionsMenuTest, ChoosingAConnectedLineMakesItTheDefaultAndStoresIt)
{
    storeTestLine(QStringLiteral("Office"));
    storeTestLine(QStringLiteral("Home"), QStringLiteral("fail"));
    storeTestLine(QStringLiteral("Branch"));
    startUp();
    QMenu* menu = connectionsMenu(*controller);
    // Looks through the stored array for the configuration with this name and reads its isDefault.
    // A name that is not stored also gives false, so the check for Office alone would not prove
    // that Office is still there.
    const auto isDefaultStored = [](const QString& name) {
        for (const Value& description : UserDefaults::standard().arrayForKey(QStringLiteral("ConnectionDescription"))) {
            const Dictionary configuration = description.dictionary().value(QStringLiteral("configuration")).dictionary();
            if (configuration.value(QStringLiteral("name")).stringValue() == name)
                return configuration.value(QStringLiteral("isDefault")).boolValue();
        }
        return false;
    };

    itemTitled(menu, QStringLiteral("Branch"))->trigger();
    EXPECT_EQ(QKConnectionManager::sharedInstance()->defaultConnection()->name(), QStringLiteral("Branch"));
    EXPECT_TRUE(isDefaultStored(QStringLiteral("Branch")));
    // Checked beside Branch because setting the new flag without clearing the old one would leave
    // two stored defaults.
    EXPECT_FALSE(isDefaultStored(QStringLiteral("Office")));
    EXPECT_EQ(dialWindow->title(), QStringLiteral("Velmor (Branch)"));
    // The ticks are read after this signal, as a user would see them on opening the menu.
    aboutToShow(menu);
    EXPECT_TRUE(itemTitled(menu, QStringLiteral("Branch"))->isChecked());
    EXPECT_FALSE(itemTitled(menu, QStringLiteral("Office"))->isChecked());

    // A line that is not connected cannot be chosen, also not by its key.
    QAction* home = itemTitled(menu, QStringLiteral("Home"));
    EXPECT_FALSE(home->isEnabled());
    home->setEnabled(true); // as if the line failed after the menu last showed
    // trigger() does nothing on a disabled action, so only the enabling above lets the call get
    // through. The choice must then be refused by the state of the line, not by the state of the
    // item.
    home->trigger();
    EXPECT_EQ(QKConnectionManager::sharedInstance()->defaultConnection()->name(), QStringLiteral("Branch"));
}

// The notification stands for the user closing the window, and aboutToShow is not sent, so the new
// title has to come from the notification's handler. The size is checked again afterwards because
// a rebuild that did not clear the menu would leave the old item beside the new one.
TEST_F(ConnectionsMenuTest, ClosingThePreferencesWindowRebuildsTheMenu)
{
    storeTestLine(QStringLiteral("Office"));
    startUp();
    ASSERT_EQ(connectionsMenu(*controller)->actions().size(), 1);
    QKConnectionManager::sharedInstance()->connectionList().connections().first()->setName(QStringLiteral("Main office"));
    NotificationCenter::defaultCenter().post(kPreferencesWindowClosedNotification);
    ASSERT_EQ(connectionsMenu(*controller)->actions().size(), 1);
    EXPECT_EQ(connectionsMenu(*controller)->actions().first()->text(), QStringLiteral("Main office"));
}

// ---- The tray menu

std::shared_ptr<Contact> person(const QString& name, const QList<std::pair<QString, QString>>& numbers)
{
    // The pairs hold the type first, while phoneNumberWithNumber() takes the number first. The uid
    // below is made from the name, so two persons in a test need different names to be told apart
    // by it.
    QList<std::shared_ptr<PhoneNumber>> lines;
    for (const auto& [type, number] : numbers)
        lines.append(PhoneNumber::phoneNumberWithNumber(number, type));
    return Contact::contactWithNameOrganisationNumbersUserInputUidSourceTypeDataSource(
        name, std::nullopt, lines, std::nullopt, QStringLiteral("uid-") + name, ContactSourceAddressBook, nullptr);
}

// The settings and groups are in place before a test calls startUp(). Favourites are on by default
// here; tests about the off state store NO themselves first.
class TrayMenuTest : public ShellFixture {
protected:
    TrayMenuTest()
    {
        defaults().setObject(QStringLiteral("DisplayFavoriteCategoryInDock"), Value(QStringLiteral("YES")));
        // Keeps the organisation out of the descriptions, so that an item's title is just the name
        // and can be compared as such.
        defaults().setObject(QStringLiteral("ContactDescriptionIncludesOrganisation"), Value(QStringLiteral("NO")));
        // The persons are out of order on purpose. Fax Only and Nobody have no number that can be
        // dialled and must not appear, and Alice's fax number must be missing from her sub-menu.
        // The order matters to the last test, which takes Alice by her index 2.
        contactSearch->groups.insert(QStringLiteral("velmor"),
                                     {
                                         person(QStringLiteral("carol"), {{kNumberTypeWork, QStringLiteral("+49 30 3333")}}),
                                         person(QStringLiteral("Fax Only"), {{kNumberTypeWorkFax, QStringLiteral("+49 30 9999")}}),
                                         person(QStringLiteral("Alice"), {{kNumberTypeWork, QStringLiteral("+49 30 1111")},
                                                                          {kNumberTypeHomeFax, QStringLiteral("+49 30 1112")},
                                                                          {kNumberTypeMobile, QStringLiteral("+49 170 1113")}}),
                                         // A type of its own that reads as a standard one: the same text once.
                                         person(QStringLiteral("bob"), {{kNumberTypePhone, QStringLiteral("2222")},
                                                                        {QStringLiteral("phone"), QStringLiteral("2222")}}),
                                         person(QStringLiteral("Nobody"), {}),
                                     });
        // The ampersand in the name must reach the menu doubled, or Qt would take it as marking a
        // mnemonic and not display it.
        contactSearch->groups.insert(QStringLiteral("Team"),
                                     {person(QStringLiteral("Dora & Co"), {{kNumberTypeWork, QStringLiteral("44")}})});
    }

    // The menu's items as "title" or "title > sub-item, sub-item"; "-" for a separator.
    QStringList shown() const
    {
        // Asks for the menu anew on each call, so every call sees the settings of that moment.
        // "(no menu)" stands for a null menu and differs from an empty list, which is a menu
        // without items. An item whose sub-menu is empty reads like one without a sub-menu.
        QMenu* menu = controller->applicationDockMenu();
        if (!menu)
            return {QStringLiteral("(no menu)")};
        QStringList lines;
        for (QAction* item : menu->actions()) {
            if (item->isSeparator()) {
                lines.append(QStringLiteral("-"));
                continue;
            }
            QStringList subItems;
            if (item->menu())
                for (QAction* sub : item->menu()->actions())
                    subItems.append(sub->text());
            lines.append(subItems.isEmpty() ? item->text() : item->text() + QStringLiteral(" > ") + subItems.join(QStringLiteral(", ")));
        }
        return lines;
    }
};

// Alice's mobile number comes before her work number although work is stored first, so the numbers
// are sorted too. Bob's two numbers have different types but the same text, and give one entry.
// The unknown group leads to an empty menu, not to a missing one.
TEST_F(TrayMenuTest, FavouritesAreSortedWithTheirNumbersAndTheStatusItemWhileGrey)
{
    struct Case {
        const char* name;
        bool ready;
        QString group;
        QStringList expected;
    };
    const QStringList favourites{
        QStringLiteral("Alice > mobile phone: +49 170 1113, work phone: +49 30 1111"),
        QStringLiteral("bob > phone: 2222"),
        QStringLiteral("carol > work phone: +49 30 3333"),
    };
    const QList<Case> cases{
        {"ready", true, QStringLiteral("velmor"), favourites},
        {"grey icon", false, QStringLiteral("velmor"),
         QStringList{QStringLiteral(">>> Why is the app icon grey?"), QStringLiteral("-")} + favourites},
        // "&&" shows as "&": a name marks no mnemonic.
        {"other group", true, QStringLiteral("Team"), {QStringLiteral("Dora && Co > work phone: 44")}},
        {"no such group", true, QStringLiteral("Nobody's"), {}},
    };
    storeTestLine(QStringLiteral("Office"));
    startUp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The state is set by hand, so all the cases can run on one started program whatever its
        // line does.
        controller->setActiveConnectionsAreConnected(c.ready, QString());
        defaults().setObject(QStringLiteral("FavoritesCategory"), Value(c.group));
        EXPECT_EQ(shown(), c.expected);
        EXPECT_EQ(shown(), c.expected) << "the menu is made anew, not added to";
    }
}

TEST_F(TrayMenuTest, NoMenuAtAllWhenFavouritesAreOff)
{
    defaults().setObject(QStringLiteral("DisplayFavoriteCategoryInDock"), Value(QStringLiteral("NO")));
    startUp();
    // Not being ready is what makes the status item due. Without this check its absence below
    // could simply mean that the program was ready.
    EXPECT_FALSE(controller->isInitializedAndActive());
    EXPECT_EQ(shown(), QStringList{QStringLiteral("(no menu)")}) << "not even the status item";
}

TEST_F(TrayMenuTest, WithoutATrayTheMenuIsTheMenuBarsFavouritesWhileItIsOn)
{
    startUp(); // offscreen there is no tray
    QMenuBar* bar = controller->mainMenu()->menuBar;
    // The item is found by its title because the menu bar is searched as the user sees it. The
    // ASSERT after the loop guards the uses that follow.
    QAction* favourites = nullptr;
    for (QAction* item : bar->actions())
        if (item->text() == QStringLiteral("Favourites"))
            favourites = item;
    ASSERT_TRUE(favourites);
    EXPECT_TRUE(favourites->isVisible());
    // The contents are looked at only after this signal, as on a real opening.
    aboutToShow(favourites->menu());
    EXPECT_TRUE(itemTitled(favourites->menu(), QStringLiteral("Alice")));

    defaults().setObject(QStringLiteral("DisplayFavoriteCategoryInDock"), Value(QStringLiteral("NO")));
    // Stands for closing the preferences after the change; the visibility is expected to follow
    // with no restart.
    NotificationCenter::defaultCenter().post(kPreferencesWindowClosedNotification);
    EXPECT_FALSE(favourites->isVisible());
}

// Once the dial window is closed the tray is the way back: a click on its icon shows the
// window, and its menu holds the window, the preferences, Local Users and Quit, also with
// the favourites off.
TEST_F(TrayMenuTest, TheTrayLeadsBackToTheProgramWhateverTheFavouritesSay)
{
    defaults().setObject(QStringLiteral("DisplayFavoriteCategoryInDock"), Value(QStringLiteral("NO")));
    startUp();
    const TrayIcon* tray = controller->trayIcon();
    // The icon object exists even where the platform shows no tray, so its signals can be sent by
    // hand. All three pointers are tested because the lines below use them unchecked.
    ASSERT_TRUE(tray && tray->systemTrayIcon() && tray->trayMenu());
    ASSERT_EQ(tray->systemTrayIcon()->contextMenu(), tray->trayMenu());
    aboutToShow(tray->trayMenu());
    const QList<QAction*> items = tray->trayMenu()->actions();
    const MainMenu& menu = *controller->mainMenu();
    // Exactly four items: with the favourites off, none of them may slip in.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Dial Window"));
    // This and the next two compare pointers, not titles: the tray shows the main menu's own
    // actions, so enabling or triggering one counts in both places.
    EXPECT_EQ(items[1], menu.preferencesMenuItem);
    EXPECT_EQ(items[2], menu.localUsersMenuItem);
    EXPECT_EQ(items[3], menu.quitMenuItem);

    dialWindow->window()->close();
    // Counted after closing, so that showings and activations during the start do not matter; the
    // checks below use differences.
    const int shown = dialWindow->showCount();
    const int activations = application.activations;
    Q_EMIT tray->systemTrayIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(dialWindow->showCount(), shown + 1);
    EXPECT_EQ(application.activations, activations + 1);
    // A right click arrives as Context. It must not also bring up the dial window over the menu.
    Q_EMIT tray->systemTrayIcon()->activated(QSystemTrayIcon::Context);
    EXPECT_EQ(dialWindow->showCount(), shown + 1) << "the context menu opens by itself";
    items[0]->trigger();
    EXPECT_EQ(dialWindow->showCount(), shown + 2);
    // The application object counts the request, so Quit can be tested without ending the test
    // program.
    items[3]->trigger();
    EXPECT_EQ(application.terminations, 1);
}

TEST_F(TrayMenuTest, ChoosingANumberDialsTheFavouriteWithThatNumber)
{
    startUp();
    QAction* alice = itemTitled(controller->applicationDockMenu(), QStringLiteral("Alice"));
    ASSERT_TRUE(alice && alice->menu());
    // The title of a number's item is its type and the number, with the digits as they were
    // stored.
    QAction* mobile = itemTitled(alice->menu(), QStringLiteral("mobile phone: +49 170 1113"));
    ASSERT_TRUE(mobile);
    // Taken just before the choice, since the start may already have activated the program.
    const int activations = application.activations;
    mobile->trigger();

    ASSERT_EQ(dialWindow->dialledContacts().size(), 1);
    const std::shared_ptr<Contact> dialled = dialWindow->dialledContacts().first();
    EXPECT_EQ(dialled->name(), QStringLiteral("Alice"));
    EXPECT_EQ(dialled->selectedNumberString(), QStringLiteral("+49 170 1113"));
    // Compares pointers: the contact kept for redialling is the very object that was dialled.
    EXPECT_EQ(dialWindow->lastCalledContact(), dialled);
    EXPECT_EQ(dialWindow->completionClosings(), 1);
    EXPECT_EQ(application.activations, activations + 1);
    // The favourite in the group keeps its own selection: the item dialled a copy.
    EXPECT_NE(dialled, contactSearch->groups.value(QStringLiteral("velmor")).at(2));
}

} // namespace
} // namespace velmor::test
