// The tray menu's favourites from real vCard folders, through the program's contact
// search: the members of the group the setting names, persons with a number only.

#include "shell_fixture.h"

#include "shell/services/ContactSearchControllerService.h"

#include "contacts/ContactDataSourceAB.h"

#include "system/vcard/vcard_store.h"

#include "test_environment.h"
#include "wait_until.h"

#include <QAction>
#include <QMenu>

namespace velmor::test {
namespace {

class TrayMenuFromVCards : public ShellFixture {
protected:
    TrayMenuFromVCards()
    {
        store = std::make_shared<VCardStore>(QStringList{sourceDir() + QStringLiteral("/tests/fixtures/vcards/addressbook/default")});
        ContactDataSourceAB::setAddressBookStore(store);
    }
    ~TrayMenuFromVCards() override { ContactDataSourceAB::setAddressBookStore(nullptr); }

    std::shared_ptr<VCardStore> store;
};

TEST_F(TrayMenuFromVCards, TheGroupsPersonsWithNumbersAreTheFavourites)
{
    ASSERT_TRUE(waitUntil([&] { return store->generation() >= 1; }));
    defaults().setObject(QStringLiteral("DisplayFavoriteCategoryInDock"), Value(QStringLiteral("YES")));
    defaults().setObject(QStringLiteral("FavoritesCategory"), Value(QStringLiteral("Team Alpha")));
    storeTestLine(QStringLiteral("Office"));
    ShellServices s = services();
    s.contactSearch = ContactSearchControllerService::makeForRun();
    ASSERT_TRUE(initController(std::move(s), fakePlatform()));
    controller->setMainMenu(loadMainMenu());

    // Jane has a home number and a fax; Anne has no number; the group's sub-group and its
    // member that no card has are no persons.
    QMenu* menu = controller->applicationDockMenu();
    ASSERT_TRUE(menu);
    QStringList favourites;
    for (QAction* item : menu->actions())
        if (item->menu())
            favourites.append(item->text());
    ASSERT_EQ(favourites.size(), 1) << favourites.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(favourites.first().contains(QStringLiteral("Jane Doe"))) << favourites.first().toStdString();
    QAction* jane = menu->actions().last();
    ASSERT_EQ(jane->menu()->actions().size(), 1);
    EXPECT_TRUE(jane->menu()->actions().first()->text().contains(QStringLiteral("555-555-0100")))
        << jane->menu()->actions().first()->text().toStdString();
}

} // namespace
} // namespace velmor::test
