#pragma once

// The Contacts pane of the preferences window: the LDAP directory (its settings are bound
// to the user defaults by the window, by name; its password lives in the secret store), the
// Contacts group listed as favourites, and whether the program comes to the front when a
// call comes in.
//
// The password and the favourites group are written only by applyOnClose(): the password
// only when LDAP is on with a server and a user DN (a field the user emptied deletes the
// stored one, an empty field left alone keeps it); the group only when the user chose one
// since the pane was last refreshed, a group the contacts do not list staying the choice
// until then.
//
// Ownership: the pane owns its view until a window takes it (view() hands it out; the
// widget then belongs to whatever it is added to). Main thread only.

#include "preferences/export.h"

#include "ui/outlets.h"

#include "core/object.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class PreferencesManager;

class VELMOR_PREFERENCES_EXPORT ContactSourcesPane : public velmor::OutletOwner {
public:
    struct Environment {                                                  // what the pane reaches outside itself
        std::function<std::shared_ptr<PreferencesManager>()> preferences; // the settings store
        // The Contacts groups offered as favourites; the desktop contacts' groups when empty.
        std::function<QStringList()> addressBookGroupNames;
        const velmor::Object* traceOwner = nullptr; // the window's controller, which the traces name
        QString interfaceFilePath;                  // empty: ContactSourcesPane.ui of the main bundle's resources
    };
    explicit ContactSourcesPane(Environment environment);
    ~ContactSourcesPane();
    ContactSourcesPane(const ContactSourcesPane&) = delete;
    ContactSourcesPane& operator=(const ContactSourcesPane&) = delete;

    // The pane (contactSourcePreferencesView), loaded on first use; null when its interface
    // file cannot be loaded (logged).
    QWidget* view();
    // The password and the favourites as stored; the user has chosen no group.
    void refresh();
    // The application became active: the groups are read again, the choice kept.
    void refreshFavoriteGroups();
    // Writes the LDAP password and the chosen favourites group.
    void applyOnClose();

private:
    bool load();
    // The Contacts groups, with `selected` selected (and listed, also when the contacts lack it).
    void fillFavoritesPopup(const QString& selected);
    std::shared_ptr<PreferencesManager> preferences() const;

    Environment m_environment;
    velmor::WindowOutlet<QWidget> m_contactSourcePreferencesView{this, QStringLiteral("contactSourcePreferencesView")};
    velmor::WindowOutlet<QLineEdit> m_ldapPasswordField{this, QStringLiteral("ldapPasswordField")};
    velmor::WindowOutlet<QComboBox> m_favoritesPopup{this, QStringLiteral("favoritesPopup")};
    velmor::WindowOutlet<QCheckBox> m_bringVelmorToFrontButton{this, QStringLiteral("bringVelmorToFrontButton")};
    bool m_favoritesPopupFilled = false;
    bool m_favoritesChosen = false; // the user picked a group since the pane was last refreshed
    bool m_fillingFavoritesPopup = false;
    QObject m_context; // the popup's connection ends with the pane
};
