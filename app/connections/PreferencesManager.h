#pragma once

// The application's settings store, one for the whole run. Creating it layers central
// configuration into the user's settings and registers the built-in defaults; every part
// that wants the settings layered asks for the store before it reads them.
//
// Beyond that it keeps:
// - the stored telephone lines: the connection descriptions (dictionaries of
//   `pluginIdentifier` and `configuration`) under the user default `ConnectionDescription`,
//   written whole after every change. Their passwords live in the secret store, keyed by
//   `connectionID`; the descriptions in memory hold them once the store has answered (it
//   is never waited for: it may wait for the user to answer a desktop prompt).
// - "CallTrackerPoints.plist" (number -> points, an XML property list) and
//   "CalledContacts30.data" (the call history, an archive of contacts) in the user's Application Support
//   folder of the application, written atomically and private to the user;
// - the LDAP password, in the secret store by server and user DN.
//
// Main thread only.

#include "connections/QKPreferencesManager.h"
#include "connections/ConnectionPasswords.h"
#include "connections/export.h"
#include "connections/SettingsFallbackSecretStore.h"

#include "contacts/Contact.h"

#include "system/secret_store.h"

#include "core/coalescing_worker.h"
#include "core/stored_file.h"
#include "core/value.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Posted on the default centre by the store when the secret store has answered for a
// connection's password that was being read; object value: the `connectionID`. The
// description in memory holds the password by then (none when there is none or the store
// failed).
inline const QString kConnectionPasswordReadNotification = QStringLiteral("Connection Password Read Notification");

class VELMOR_CONNECTIONS_EXPORT PreferencesManager : public QKPreferencesManager {
public:
    PreferencesManager() = default;
    ~PreferencesManager() override;

    // Where passwords are kept; call before init(). Without one the store uses the
    // default below. Either way the settings file keeps a password that the secret store
    // does not take.
    void setSecretStore(std::shared_ptr<velmor::SecretStore> store);
    // The secret store of stores that were given none, sharedInstance() included: the
    // desktop's Secret Service unless set (tests of callers set an in-memory store before
    // the first sharedInstance()). Null restores the Secret Service.
    static void setDefaultSecretStore(std::shared_ptr<velmor::SecretStore> store);

    // The layering (QKPreferencesManager::init), then the connection descriptions: every
    // description whose configuration lacks a text `connectionID`, or shares one with an
    // earlier description, gets a new UUID (stored with the next write of the array), and
    // the passwords come from the secret store. A repaired duplicate is logged. Number
    // settings that are not a finite number in their range are left out of the layered
    // settings (connections/number_settings.h), so their built-in values apply.
    bool init() override;

    // The points: the file; else the older user default `CallTrackerPoints`; else empty.
    velmor::Dictionary loadCallTrackerPoints();
    // Writes the points file, creating its folder. Failures are logged; the caller keeps
    // the points and saves them again later.
    void saveCallTrackerPoints(const velmor::Dictionary& points);
    // The points file was loaded but not all of it is used: it is kept aside before the
    // next save replaces it.
    void keepCallTrackerPointsAsideBeforeNextSave();

    // The call history, newest first; empty when there is no file or it does not read back
    // as an archive of contacts (such a file is kept aside first), also when it holds
    // records of which none reads back. Records and fields that are left out are logged,
    // once per load, and the file is then kept aside before the next save replaces it.
    // A history longer than `CalledContactListLimit` is cut to its newest entries, the
    // older ones not read at all (logged, and the file kept aside the same way, under a name
    // that says it was trimmed, not damaged). Waits for saves under way first.
    QList<std::shared_ptr<Contact>> loadCalledContacts();
    // Archives the history and writes the file, creating its folder, on a thread of its
    // own: the caller does not wait for the disk. Saves are written in order, and saves
    // that pile up while one is written are joined into the latest. Failures are logged;
    // the caller keeps the history and saves it again later.
    void saveCalledContacts(const QList<std::shared_ptr<Contact>>& contacts);
    // Returns once every call history save handed over has been written (at quit).
    void finishPendingSaves();

    // Whether that connection's password is still being read from the secret store.
    bool isConnectionPasswordPending(const QString& connectionID) const;
    // Requests to the secret store whose answers have not run yet.
    int pendingSecretRequests() const;
    // At quit: gives up the requests to the secret store that are still open (a desktop
    // prompt nobody answered); a password not yet taken stays in the settings file.
    void abandonSecretRequests();

    // The LDAP password of the current `LDAPServer` and `LDAPUserDN`; "" when either is
    // empty or there is none, and while it is being read (preloadDefaultLDAPPassword()).
    QString defaultLDAPPassword();
    // True while the current LDAP password is being read by preloadDefaultLDAPPassword().
    bool defaultLDAPPasswordIsBeingRead() const;
    // Asks the secret store for the current LDAP password without waiting; it is kept for
    // the calls above once the store has answered, and then `answered` runs (on the main
    // thread), whether a password was found or not.
    void preloadDefaultLDAPPassword(std::function<void()> answered = {});
    QString ldapPasswordForServer(const QString& server, const QString& userDN);
    // Replaces the stored password in one step. False when it was not stored, also when
    // `LDAPPasswordUseSystemKeychain` says the password is administered elsewhere.
    //
    // Linux has no system-wide keychain. With `LDAPPasswordUseSystemKeychain` on, the
    // password is read as always, from the user's secret store (the Secret Service's
    // default collection, where an administrator or a provisioning tool puts it under the
    // same attributes), and the setting only keeps the program from writing it there.
    bool setLDAPPassword(const QString& password, const QString& server, const QString& userDN);
    // Deletes the stored password: the user wants none. False when nothing was deleted,
    // also with `LDAPPasswordUseSystemKeychain` on.
    bool removeLDAPPassword(const QString& server, const QString& userDN);

    // The descriptions themselves, not a copy.
    velmor::Array& connectionDescriptions() { return m_connectionDescriptions; }
    void addConnectionDescription(const velmor::Value& description);
    // Removes the description with that `connectionID` (and every equal one) and its
    // password; nothing happens when there is none.
    void removeConnectionDescriptionWithID(const QString& connectionID);
    // Each stored description whose `connectionID` one of `configurations` has becomes
    // exactly that configuration and the stored `pluginIdentifier`; others stay.
    void setConnectionConfigurations(const velmor::Array& configurations);
    // Adds `entries` to that connection's configuration (replacing entries of the same key).
    void updateDescriptionOfConnectionWithID(const QString& connectionID, const velmor::Dictionary& entries);

    bool displayFavoriteCategoryInDock() const;

    void setBuiltInDefaultConfigurationDataForRegistrationDomain() override;

    const QString& callTrackerPointsArchivePath() const { return m_kCallTrackerPointsArchivePath; }
    const QString& calledContactsArchivePath() const { return m_kVersion30CalledContactsArchivePath; }

    static std::shared_ptr<PreferencesManager> sharedInstance();

protected:
    velmor::Dictionary preferencesForLayering(velmor::Dictionary stored) override;
    velmor::Dictionary preferencesForStoring(velmor::Dictionary combined) override;

private:
    void ensureSecretStore();
    void connectionPasswordArrived(const QString& connectionID, const std::optional<QString>& password);
    void loadConnectionDescriptions();
    void writeConnectionDescriptions();
    bool createFolderOf(const QString& path);
    void logSkippedHistoryParts(const QStringList& skipped) const;

    velmor::Array m_connectionDescriptions;
    QString m_kCallTrackerPointsArchivePath;
    QString m_kVersion30CalledContactsArchivePath;

    std::shared_ptr<velmor::SecretStore> m_secretStore;
    std::shared_ptr<velmor::SettingsFallbackSecretStore> m_fallbackSecretStore; // m_secretStore once made
    std::unique_ptr<velmor::ConnectionPasswords> m_connectionPasswords;
    std::unique_ptr<velmor::StoredFile> m_callTrackerPointsFile;
    std::unique_ptr<velmor::StoredFile> m_calledContactsFile;         // written on m_calledContactsWriter's thread
    std::unique_ptr<velmor::CoalescingWorker> m_calledContactsWriter; // last: its jobs use the members above
    // `ConnectionDescription` holds something other than an array: it is kept until there
    // are connections to write in its place.
    bool m_keepsUnreadableDescriptions = false;
    // server + '\n' + user DN -> the LDAP password read or written this run ("" while read).
    QHash<QString, std::optional<QString>> m_ldapPasswords;
};
