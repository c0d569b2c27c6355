/*
 * Keeps two menus and a tray icon: the Dock menu owns the favourites' items, and the tray menu
 * borrows them and adds the standing items. attach() builds them and decides, by whether a system
 * tray is available, if the Dock menu is reached through the tray or the menu bar. Handlers of
 * aboutToShow refill the menus, so they follow the settings and contacts of that moment. A chosen
 * number item carries its own contact copy to dockMenuItemSelected(), which has the dial window
 * call it.
 */
#include "shell/TrayIcon.h"

#include "shell/RepresentedMenuItem.h"
#include "shell/ShellPlatform.h"
#include "shell/connect_action.h"
#include "shell/services/ShellServices.h"
#include "shell/shell_strings.h"

#include "connections/settings_keys.h"
#include "contacts/Contact.h"
#include "contacts/PhoneNumber.h"
#include "preferences/settings_keys.h"

#include "QKTelephony/QKTelephonyTraceKeys.h"

#include "foundation/QKLog.h"
#include "foundation/process_info.h"

#include "core/declared_settings.h"
#include "core/exception.h"
#include "core/user_defaults.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>

#include <algorithm>
#include <utility>
#include <vector>

using namespace velmor::settings;
using namespace velmor::trace;

using FavouriteNumberItem = RepresentedMenuItem<Contact>;

TrayIcon::TrayIcon(const velmor::Object* logAs, const ShellServices& services, const ShellPlatform& platform)
    : m_logAs(logAs),
      m_services(services),
      m_platform(platform)
{}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::offered()
{
    return velmor::UserDefaults::standard().boolForKey(DisplayFavoriteCategoryInDock);
}

void TrayIcon::attach(QList<QAction*> standingItems, Hooks hooks, QMenuBar* menuBar)
{
    m_standingItems = std::move(standingItems);
    m_hooks = std::move(hooks);
    // applicationDockMenu() may have made the menu already, as it also creates it on demand.
    if (!m_dockMenu)
        m_dockMenu = std::make_unique<QMenu>(QStringLiteral("DockMenu"));
    // The menu is its own context object, so the connection ends with it. catchAtBoundary() keeps
    // an exception of the refill from passing through Qt's signal delivery.
    QObject::connect(m_dockMenu.get(), &QMenu::aboutToShow, m_dockMenu.get(),
                     [this] { velmor::catchAtBoundary([this] { applicationDockMenu(); }); });
    m_trayMenu = std::make_unique<QMenu>();
    QObject::connect(m_trayMenu.get(), &QMenu::aboutToShow, m_trayMenu.get(),
                     [this] { velmor::catchAtBoundary([this] { fillTrayMenu(); }); });
    // setIcon() may have run before there was a tray icon; m_icon holds what it was given.
    m_tray = std::make_unique<QSystemTrayIcon>(m_icon);
    m_tray->setToolTip(QKFoundation::shortApplicationName());
    m_tray->setContextMenu(m_trayMenu.get());
    QObject::connect(m_tray.get(), &QSystemTrayIcon::activated, m_tray.get(), [this](QSystemTrayIcon::ActivationReason reason) {
        // The context menu opens on its own; a click, a double click or the
        // middle button bring the program back.
        if (reason == QSystemTrayIcon::Context || !m_hooks.activated)
            return;
        velmor::catchAtBoundary([this] { m_hooks.activated(); });
    });
    // Decided here once: fillTrayMenu(), refresh() and usesTray() go by m_trayShown from now on.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray->show();
        m_trayShown = true;
    } else {
        QKLog::logFunctionName("TrayIcon::attach")
            .logAlways(true)
            .log(QStringLiteral("The desktop has no system tray: the Dock menu is in the menu bar."));
        m_dockMenu->setTitle(shellString(u"Dock menu title"));
        if (menuBar)
            menuBar->addMenu(m_dockMenu.get());
    }
    // Gives the tray menu its items before its first aboutToShow.
    fillTrayMenu();
    refresh();
}

void TrayIcon::fillTrayMenu()
{
    // clear() deletes actions that belong to this menu, such as the separator; the favourites
    // belong to the Dock menu and survive. It comes before the refill below, which schedules the
    // old favourites for deletion.
    m_trayMenu->clear();
    // Stays false when reading the setting throws: the favourites are then left out, but the
    // standing items are still added.
    bool isOffered = false;
    velmor::catchAtBoundary([&isOffered] { isOffered = offered(); });
    if (isOffered && m_trayShown) {
        applicationDockMenu();
        // The same QAction objects are in both menus, so a choice in the tray menu runs the
        // handlers connected for the Dock menu.
        const QList<QAction*> favourites = m_dockMenu->actions();
        if (!favourites.isEmpty()) {
            m_trayMenu->addActions(favourites);
            m_trayMenu->addSeparator();
        }
    }
    for (QAction* item : m_standingItems)
        if (item)
            m_trayMenu->addAction(item);
}

void TrayIcon::refresh()
{
    // With a tray there is no menu bar entry to hide, and fillTrayMenu() reads the setting itself
    // at each opening.
    if (!m_dockMenu || m_trayShown)
        return;
    bool isOffered = false;
    velmor::catchAtBoundary([&isOffered] { isOffered = offered(); });
    // The menu's own action is its entry in the menu bar; hiding it takes the whole menu away
    // without removing it from the bar.
    m_dockMenu->menuAction()->setVisible(isOffered);
}

void TrayIcon::setIcon(const QIcon& icon)
{
    m_icon = icon;
    QApplication::setWindowIcon(icon);
    if (m_tray)
        m_tray->setIcon(icon);
}

bool TrayIcon::usesTray() const
{
    return m_trayShown;
}

QMenu* TrayIcon::applicationDockMenu()
{
    velmor::UserDefaults& defaults = velmor::UserDefaults::standard();
    if (!defaults.boolForKey(DisplayFavoriteCategoryInDock))
        return nullptr;
    if (!m_dockMenu)
        m_dockMenu = std::make_unique<QMenu>(QStringLiteral("DockMenu"));
    QMenu* menu = m_dockMenu.get();
    // actions() returns a copy of the list, so removing items does not disturb the loop.
    // deleteLater() keeps an item valid until control is back in the event loop, in case its own
    // signal is being handled.
    for (QAction* item : menu->actions()) {
        menu->removeAction(item);
        item->deleteLater();
    }
    // A missing hook counts as not normal and adds the status item.
    if (!(m_hooks.statusIsNormal && m_hooks.statusIsNormal())) {
        auto* status = new QAction(shellString(u"Why is the app icon grey?"), menu);
        status->setObjectName(QStringLiteral("dockStatusMenuItem"));
        connectAction(status, [this] {
            if (m_hooks.openStatusPanel)
                m_hooks.openStatusPanel();
        });
        menu->addAction(status);
        menu->addSeparator();
    }
    QList<std::shared_ptr<Contact>> favourites;
    if (m_services.contactSearch)
        favourites =
            m_services.contactSearch->contactsFromGroupWithName(velmor::declaredString({preferencesSettingsKeys}, FavoritesCategory));
    std::stable_sort(favourites.begin(), favourites.end(), [](const std::shared_ptr<Contact>& a, const std::shared_ptr<Contact>& b) {
        return a->caseInsensitiveCompare(*b) < 0;
    });
    for (const std::shared_ptr<Contact>& contact : favourites) {
        if (QAction* item = contact ? constructDockMenuItemWithContact(contact) : nullptr) {
            // The item arrives without a parent; from here the Dock menu owns it until the next
            // refill.
            item->setParent(menu);
            menu->addAction(item);
        }
    }
    return menu;
}

QAction* TrayIcon::constructDockMenuItemWithContact(const std::shared_ptr<Contact>& contact)
{
    const std::optional<QString> title = contact->descriptionOfContact();
    if (!title)
        return nullptr;
    std::vector<std::pair<QString, std::shared_ptr<Contact>>> filed;
    for (std::size_t index = 0; index < contact->numbersCount(); ++index) {
        const std::shared_ptr<PhoneNumber> number = contact->numberAtIndex(index);
        if (!number || number->isFaxNumber())
            continue;
        // The selected number is part of the contact's state, so each number needs its own copy.
        // With one shared contact, all sub-items would dial the number selected last.
        std::shared_ptr<Contact> copy = contact->copy();
        copy->selectPhoneNumber(number);
        const std::optional<QString> type = number->localizedNumberType();
        const QString key = velmor::format(u"%@: %@", type, number->number());
        const auto same = std::find_if(filed.begin(), filed.end(), [&](const auto& entry) { return entry.first == key; });
        // The later of two equal texts takes over the earlier one's place: "Work: 100" twice gives
        // one item, with the copy of the second number.
        if (same != filed.end())
            same->second = std::move(copy);
        else
            filed.emplace_back(key, std::move(copy));
    }
    // Checked before an item is made, so a contact with nothing but fax numbers leaves nothing to
    // delete.
    if (filed.empty())
        return nullptr;
    // The text begins with the type, so numbers of one type stand together.
    std::stable_sort(filed.begin(), filed.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
    auto* item = new QAction(menuItemTitle(*title), nullptr);
    // The item owns its sub-menu and with it the sub-items (a QAction would not).
    auto* numbers = new QMenu(menuItemTitle(*title));
    QObject::connect(item, &QObject::destroyed, [numbers] { delete numbers; });
    for (auto& [key, copy] : filed) {
        auto* numberItem = new FavouriteNumberItem(key, std::move(copy), numbers);
        connectAction(numberItem, [this, numberItem] { dockMenuItemSelected(numberItem); });
        numbers->addAction(numberItem);
    }
    item->setMenu(numbers);
    item->setEnabled(true);
    return item;
}

void TrayIcon::dockMenuItemSelected(QAction* sender)
{
    // The local shared pointer keeps the contact alive even if the menu is refilled and the item
    // deleted during the call.
    const std::shared_ptr<Contact> contact = FavouriteNumberItem::representedObjectOf(sender);
    if (!contact || !m_services.dialWindow)
        return;
    m_services.dialWindow->closeCompletionWindow();
    m_services.dialWindow->setLastCalledContact(contact, false);
    QKLog::traceSelf(m_logAs, "dockMenuItemSelected", TraceOutboundCalls).logUsingFormat(u"");
    m_services.dialWindow->makeCallToContact(contact);
    if (m_platform.application)
        m_platform.application->activateIgnoringOtherApps(true);
}
