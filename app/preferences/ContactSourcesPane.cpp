/*
 * Shows the LDAP password and the favourites group in a view loaded on first use, and writes them
 * back when the preferences window closes. refresh() fills the controls from the stored values,
 * refreshFavoriteGroups() lists the groups again without losing the current choice, and
 * applyOnClose() stores what changed. Three flags link these steps: one says the popup has been
 * filled, one that the user picked a group, and one masks the index changes made while filling.
 * The controls exist only once view() has succeeded, so refresh() and applyOnClose() check for the
 * view first.
 */
#include "preferences/ContactSourcesPane.h"

#include "preferences/pane_interface_file.h"
#include "preferences/pane_texts.h"
#include "preferences/settings_keys.h"

#include "connections/PreferencesManager.h"
#include "connections/settings_keys.h"
#include "contacts/ContactDataSourceAB.h"
#include "contacts/contact_settings_keys.h"
#include "contacts/trace_keys.h"

#include "foundation/QKLog.h"
#include "foundation/string_extensions.h"

#include "core/declared_settings.h"
#include "core/user_defaults.h"

#include <QCheckBox>

#include <utility>

using namespace velmor::settings;
using namespace velmor::trace;

using namespace Qt::StringLiterals;
using velmor::UserDefaults;

ContactSourcesPane::ContactSourcesPane(Environment environment)
    : m_environment(std::move(environment))
{}

ContactSourcesPane::~ContactSourcesPane()
{
    // Once a window has taken the view it is the window's to delete.
    if (m_contactSourcePreferencesView && !m_contactSourcePreferencesView->parent())
        delete m_contactSourcePreferencesView.get();
}

std::shared_ptr<PreferencesManager> ContactSourcesPane::preferences() const
{
    return m_environment.preferences ? m_environment.preferences() : PreferencesManager::sharedInstance();
}

QWidget* ContactSourcesPane::view()
{
    if (!m_contactSourcePreferencesView && !load())
        return nullptr;
    return m_contactSourcePreferencesView;
}

bool ContactSourcesPane::load()
{
    std::unique_ptr<QWidget> root =
        loadPaneInterfaceFile(u"ContactSourcesPane"_s, m_environment.interfaceFilePath, declaredOutlets(), u"Contacts"_s);
    if (!root)
        return false;
    // The pane owns its view until a window takes it (see the destructor).
    setOutlets(root.release());
    m_bringVelmorToFrontButton->setText(withDisplayName(
        QKFoundation::localizedString(u"Bring app to front when a call comes in"_s, u"Bring velmor to front when a call comes in"_s)));
    // The signal also fires for index changes made by code, so the flag lets only changes outside
    // fillFavoritesPopup() count as the user's.
    QObject::connect(m_favoritesPopup.get(), &QComboBox::currentIndexChanged, &m_context, [this] {
        if (!m_fillingFavoritesPopup)
            m_favoritesChosen = true;
    });
    return true;
}

void ContactSourcesPane::refresh()
{
    if (!view())
        return;
    UserDefaults& defaults = UserDefaults::standard();
    const QString server = defaults.stringForKey(LDAPServer).value_or(QString());
    const QString userDN = defaults.stringForKey(LDAPUserDN).value_or(QString());
    // With LDAP off, or the server or the DN empty, there is no account to look up and the field
    // keeps the text it had.
    if (defaults.boolForKey(LDAPEnabled) && !server.isEmpty() && !userDN.isEmpty()) {
        m_ldapPasswordField->setText(preferences()->ldapPasswordForServer(server, userDN));
        m_ldapPasswordField->setModified(false);
    }
    m_favoritesChosen = false;
    fillFavoritesPopup(velmor::declaredString({preferencesSettingsKeys}, FavoritesCategory));
}

void ContactSourcesPane::refreshFavoriteGroups()
{
    // Passing the popup's own text keeps a choice not yet saved; m_favoritesChosen is left as it
    // was, so closing still writes that choice.
    if (m_favoritesPopupFilled)
        fillFavoritesPopup(m_favoritesPopup->currentText());
}

void ContactSourcesPane::fillFavoritesPopup(const QString& selected)
{
    // Returning here leaves m_favoritesPopupFilled as it was: if the popup was never filled,
    // applyOnClose() does not touch the stored group.
    if (!preferences()->displayFavoriteCategoryInDock())
        return;
    QStringList groups =
        m_environment.addressBookGroupNames ? m_environment.addressBookGroupNames() : ContactDataSourceAB::addressBookGroupNames();
    QKLog::traceSelf(m_environment.traceOwner, "updateUserInterface", TraceAddressBook)
        .logUsingFormat(u"addressBookGroupNames=%@", groups.join(u", "_s));
    // A group the contacts do not list now (a folder not mounted yet, a group renamed)
    // stays the choice until the user makes another.
    if (!selected.isEmpty() && !groups.contains(selected))
        groups.append(selected);
    m_fillingFavoritesPopup = true;
    m_favoritesPopup->clear();
    m_favoritesPopup->addItems(groups);
    // With the groups Family and Work and a stored Clients, the list becomes Family, Work, Clients
    // and index 2 is selected. A text that matches no item gives -1, which leaves nothing
    // selected.
    m_favoritesPopup->setCurrentIndex(m_favoritesPopup->findText(selected));
    m_fillingFavoritesPopup = false;
    m_favoritesPopupFilled = true;
}

void ContactSourcesPane::applyOnClose()
{
    if (!m_contactSourcePreferencesView)
        return;
    UserDefaults& defaults = UserDefaults::standard();
    const QString password = m_ldapPasswordField->text();
    const QString server = defaults.stringForKey(LDAPServer).value_or(QString());
    const QString userDN = defaults.stringForKey(LDAPUserDN).value_or(QString());
    if (!server.isEmpty() && !userDN.isEmpty() && defaults.boolForKey(LDAPEnabled)) {
        // An empty field the user left alone says nothing; one the user emptied asks for no password.
        if (!password.isEmpty())
            preferences()->setLDAPPassword(password, server, userDN);
        else if (m_ldapPasswordField->isModified())
            preferences()->removeLDAPPassword(server, userDN);
    }
    m_ldapPasswordField->setModified(false);

    // Only the user's choice changes the group: a stored group missing from the list is kept.
    if (m_favoritesPopupFilled && m_favoritesChosen) {
        // Index -1 means nothing is selected, so the key is removed rather than stored as an empty
        // text.
        if (m_favoritesPopup->currentIndex() >= 0)
            defaults.setObject(FavoritesCategory, m_favoritesPopup->currentText());
        else
            defaults.removeObject(FavoritesCategory);
    }
    // Closing again without a new choice then writes no group.
    m_favoritesChosen = false;
}
