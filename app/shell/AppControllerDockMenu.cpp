// AppController: the tray (Dock) menu, from which the user dials a favourite contact: the
// members of the contacts group that the setting FavoritesCategory names.

#include "shell/AppController.h"

#include "shell/RepresentedMenuItem.h"
#include "shell/shell_strings.h"

#include "connections/settings_keys.h"
#include "contacts/Contact.h"
#include "contacts/PhoneNumber.h"

#include "QKTelephony/QKTelephonyTraceKeys.h"

#include "foundation/QKLog.h"

#include "core/exception.h"
#include "core/user_defaults.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <utility>
#include <vector>

using FavouriteNumberItem = RepresentedMenuItem<Contact>;

QMenu* AppController::applicationDockMenu()
{
    velmor::UserDefaults& defaults = velmor::UserDefaults::standard();
    if (!defaults.boolForKey(DisplayFavoriteCategoryInDock))
        return nullptr;
    QMenu* menu = _appDockMenu.get();
    for (QAction* item : menu->actions()) {
        menu->removeAction(item);
        item->deleteLater();
    }
    if (!isInitializedAndActive()) {
        auto* status = new QAction(shellString(u"Why is the app icon grey?"), menu);
        status->setObjectName(QStringLiteral("dockStatusMenuItem"));
        QObject::connect(status, &QAction::triggered, status, [this] { velmor::catchAtBoundary([this] { openStatusPanel(); }); });
        menu->addAction(status);
        menu->addSeparator();
    }
    QList<std::shared_ptr<Contact>> favourites;
    if (m_services.contactSearch)
        favourites = m_services.contactSearch->contactsFromGroupWithName(defaults.stringForKey(FavoritesCategory));
    std::stable_sort(favourites.begin(), favourites.end(), [](const std::shared_ptr<Contact>& a, const std::shared_ptr<Contact>& b) {
        return a->caseInsensitiveCompare(*b) < 0;
    });
    for (const std::shared_ptr<Contact>& contact : favourites) {
        if (QAction* item = contact ? constructDockMenuItemWithContact(contact, &AppController::dockMenuItemSelected) : nullptr) {
            item->setParent(menu);
            menu->addAction(item);
        }
    }
    return menu;
}

QAction* AppController::constructDockMenuItemWithContact(const std::shared_ptr<Contact>& contact,
                                                         void (AppController::*action)(QAction* sender))
{
    const std::optional<QString> title = contact->descriptionOfContact();
    if (!title)
        return nullptr;
    std::vector<std::pair<QString, std::shared_ptr<Contact>>> filed;
    for (std::size_t index = 0; index < contact->numbersCount(); ++index) {
        const std::shared_ptr<PhoneNumber> number = contact->numberAtIndex(index);
        if (!number || number->isFaxNumber())
            continue;
        std::shared_ptr<Contact> copy = contact->copy();
        copy->selectPhoneNumber(number);
        const std::optional<QString> type = number->localizedNumberType();
        const QString key = velmor::format(u"%@: %@", type, number->number());
        const auto same = std::find_if(filed.begin(), filed.end(), [&](const auto& entry) { return entry.first == key; });
        if (same != filed.end())
            same->second = std::move(copy);
        else
            filed.emplace_back(key, std::move(copy));
    }
    if (filed.empty())
        return nullptr;
    std::stable_sort(filed.begin(), filed.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
    auto* item = new QAction(menuItemTitle(*title), nullptr);
    // The item owns its sub-menu and with it the sub-items (a QAction would not).
    auto* numbers = new QMenu(menuItemTitle(*title));
    QObject::connect(item, &QObject::destroyed, [numbers] { delete numbers; });
    for (auto& [key, copy] : filed) {
        auto* numberItem = new FavouriteNumberItem(key, std::move(copy), numbers);
        QObject::connect(numberItem, &QAction::triggered, numberItem, [this, action, numberItem] {
            velmor::catchAtBoundary([this, action, numberItem] { (this->*action)(numberItem); });
        });
        numbers->addAction(numberItem);
    }
    item->setMenu(numbers);
    item->setEnabled(true);
    return item;
}

void AppController::dockMenuItemSelected(QAction* sender)
{
    const std::shared_ptr<Contact> contact = FavouriteNumberItem::representedObjectOf(sender);
    if (!contact || !m_services.dialWindow)
        return;
    m_services.dialWindow->closeCompletionWindow();
    m_services.dialWindow->setLastCalledContact(contact, false);
    QKLog::logSelf(this, "dockMenuItemSelected").logAlways(true).forTraceKey(TraceOutboundCalls).logUsingFormat(u"");
    m_services.dialWindow->makeCallToContact(contact);
    if (m_platform.application)
        m_platform.application->activateIgnoringOtherApps(true);
}
