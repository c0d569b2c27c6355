/*
 * Keeps connection descriptions, their passwords, LDAP passwords, call tracker points and the call
 * history across runs. init() prepares the secret store and both files, then loads the
 * descriptions; changes made through the methods here write the whole list back, with passwords
 * split off on the way. Passwords that arrive later are put into the descriptions in memory and
 * announced by a notification. LDAP passwords have a separate cache, in which an entry without a
 * value means that a read is running. The history is archived on the calling thread but written by
 * a worker, so loading it first waits for that worker.
 */
#include "connections/PreferencesManager.h"

#include "QKTelephony/QKTelephonyTraceKeys.h"
#include "QKTelephony/QKTelephonyConnectionKeys.h"
#include "connections/settings_keys.h"
#include "connections/trace_keys.h"

#include "connections/built_in_defaults.h"
#include "connections/configuration_merge.h"
#include "connections/number_settings.h"
#include "connections/SettingsFallbackSecretStore.h"
#include "connections/connection_description_keys.h"

#include "contacts/contact_history_archive.h"
#include "contacts/contact_settings_keys.h"

#include "system/libsecret_store.h"

#include "foundation/QKLog.h"
#include "foundation/file_manager_extensions.h"
#include "foundation/process_info.h"
#include "foundation/secret_masking.h"
#include "foundation/string_extensions.h"

#include "core/notification_center.h"
#include "core/property_list.h"
#include "core/shared_instance.h"
#include "core/user_defaults.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

using namespace velmor::settings;
using namespace velmor::trace;

using velmor::Array;
using velmor::Dictionary;
using velmor::UserDefaults;
using velmor::Value;

namespace {

// The one slot that setDefaultSecretStore() fills and ensureSecretStore() reads; it is empty until
// then.
std::shared_ptr<velmor::SecretStore>& defaultSecretStore()
{
    static auto* store = new std::shared_ptr<velmor::SecretStore>(); // lives as long as the shared store may
    return *store;
}

// Server and user together identify the secret, so the same user can have a different password on
// each server. The kind keeps these entries apart from the connection passwords in the same store.
velmor::SecretAttributes ldapAttributes(const QString& server, const QString& userDN)
{
    return {{QStringLiteral("kind"), QStringLiteral("ldap")}, {QStringLiteral("server"), server}, {QStringLiteral("user"), userDN}};
}

// The line break keeps different pairs apart: "ab" with "c" and "a" with "bc" would both become
// "abc" without it.
QString ldapKey(const QString& server, const QString& userDN)
{
    return server + u'\n' + userDN;
}

// The decoders of the two stored files; a file is valid when its contents decode.
//
// The call history is read up to `limit` contacts (at least one, so that a file whose
// records all fail reads as damaged whatever the limit); whether it decodes does not
// depend on the limit, so the check reads a single contact.
std::optional<UnarchivedContacts> contactsIn(const QByteArray& bytes, qsizetype limit = 1)
{
    UnarchivedContacts read = unarchiveNewestContacts(bytes, std::max<qsizetype>(limit, 1));
    // Single records that fail are listed in `skipped` and do not count here; only an error for
    // the archive as a whole makes the file invalid.
    if (!read.error.isEmpty())
        return std::nullopt;
    return read;
}

// A value no property list can carry (a date of 1e300 s, ...) is left out alone, noted in
// `leftOut`; the tracker drops what are no points itself.
std::optional<Dictionary> pointsIn(const QByteArray& bytes, QStringList* leftOut)
{
    const auto root = velmor::PropertyList::read(bytes, nullptr, nullptr, leftOut);
    // A readable property list whose root is something other than a dictionary counts as damaged
    // too.
    if (!root || !root->isDictionary())
        return std::nullopt;
    return root->dictionary();
}

// The form for the validity check: the notes are thrown away, and a file with values left out
// still passes.
std::optional<Dictionary> pointsIn(const QByteArray& bytes)
{
    QStringList leftOut;
    return pointsIn(bytes, &leftOut);
}

// Turns a decoder that returns an optional into a yes-or-no check and keeps a copy of it. The
// callers pass lambdas because an overloaded name such as pointsIn cannot be deduced as Decode,
// and a default argument such as the limit of contactsIn is lost when the function itself is
// passed.
template <class Decode>
velmor::StoredFile::Validator decodes(Decode decode)
{
    return [decode](const QByteArray& bytes) { return decode(bytes).has_value(); };
}

// A missing identifier and one that is not a text both come back empty, so callers need a single
// test.
QString connectionIDOf(const Value& description)
{
    const Value id = description.value(ConnectionDescriptionKey::configuration).value(QKTelephonyConnectionKey::connectionID);
    return id.isString() ? id.string() : QString();
}

// Every description whose configuration has no text `connectionID`, or one that an
// earlier description has, gets a new one: the identifier names one connection only.
void repairConnectionIDs(Array& descriptions)
{
    // List order decides who keeps a shared identifier: with A, A, B the first keeps A, the second
    // gets a new one and the third keeps B.
    QSet<QString> seen;
    for (Value& description : descriptions) {
        const Value configuration = description.value(ConnectionDescriptionKey::configuration);
        if (!configuration.isDictionary())
            continue; // not a description this store can repair; it is kept as it is
        const QString id = connectionIDOf(description);
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            continue;
        }
        QString fresh;
        do {
            fresh = QKFoundation::stringWithNewUUID();
        } while (seen.contains(fresh));
        seen.insert(fresh);
        // A missing identifier is filled in silently; only the replacement of a duplicate is
        // logged.
        if (!id.isEmpty()) {
            const Value name = configuration.value(QKTelephonyConnectionKey::name);
            QKLog::logWithFormat(QStringLiteral("Connection %@ has the connectionID %@ of an earlier connection; it gets the new "
                                                "connectionID %@."),
                                 name, id, fresh);
        }
        // inserting() returns a new value, so the inner configuration is built first, then the
        // description around it, which the loop reference puts back into the list.
        description = description.inserting(ConnectionDescriptionKey::configuration,
                                            configuration.inserting(QKTelephonyConnectionKey::connectionID, Value(fresh)));
    }
}

} // namespace

PreferencesManager::~PreferencesManager()
{
    // The writer's jobs use this store: the last save is written before it goes.
    m_calledContactsWriter.reset();
}

// ensureSecretStore() goes by the password holder alone; dropping it makes the next call wrap the
// new store.
void PreferencesManager::setSecretStore(std::shared_ptr<velmor::SecretStore> store)
{
    m_secretStore = std::move(store);
    m_connectionPasswords.reset();
}

// Reaches only managers that have no store of their own and have not run ensureSecretStore() yet;
// one already set up keeps what it has.
void PreferencesManager::setDefaultSecretStore(std::shared_ptr<velmor::SecretStore> store)
{
    defaultSecretStore() = std::move(store);
}

// Every path that needs a secret calls this first or relies on init() having done so; repeated
// calls return at once. The store set on this manager comes first, then the default one, then
// libsecret.
void PreferencesManager::ensureSecretStore()
{
    if (m_connectionPasswords)
        return;
    std::shared_ptr<velmor::SecretStore> desktop = m_secretStore;
    if (!desktop)
        desktop = defaultSecretStore();
    if (!desktop)
        desktop = std::make_shared<velmor::LibsecretStore>();
    m_fallbackSecretStore = std::make_shared<velmor::SettingsFallbackSecretStore>(std::move(desktop));
    // The wrapper takes the place of the plain store, so the blocking LDAP calls made through
    // m_secretStore use the same fallback as the requests answered later.
    m_secretStore = m_fallbackSecretStore;
    m_connectionPasswords = std::make_unique<velmor::ConnectionPasswords>(
        m_fallbackSecretStore,
        [this](const QString& connectionID, const std::optional<QString>& password) { connectionPasswordArrived(connectionID, password); });
}

// Puts a password that was read into the list in memory. Nothing is written here, since the
// password has just come from the store.
void PreferencesManager::connectionPasswordArrived(const QString& connectionID, const std::optional<QString>& password)
{
    if (password) {
        for (Value& description : m_connectionDescriptions) {
            const Value configuration = description.value(ConnectionDescriptionKey::configuration);
            // A password entered while the read was running stays as it is.
            if (connectionIDOf(description) != connectionID || configuration.contains(QKTelephonyConnectionKey::password))
                continue;
            description = description.inserting(ConnectionDescriptionKey::configuration,
                                                configuration.inserting(QKTelephonyConnectionKey::password, Value(*password)));
        }
    }
    // Posted for a missing password and a failed read as well, so an observer waiting for this
    // connection learns that the read is over.
    velmor::Notification read;
    read.name = kConnectionPasswordReadNotification;
    read.object = this;
    read.objectValue = connectionID;
    velmor::NotificationCenter::defaultCenter().post(read);
}

// False before the secret store is set up, because no read can have begun by then.
bool PreferencesManager::isConnectionPasswordPending(const QString& connectionID) const
{
    return m_connectionPasswords && m_connectionPasswords->isPending(connectionID);
}

// Connection and LDAP requests go through the same wrapper, so both are counted; before it exists
// the count is 0.
int PreferencesManager::pendingSecretRequests() const
{
    return m_fallbackSecretStore ? m_fallbackSecretStore->pendingCount() : 0;
}

void PreferencesManager::abandonSecretRequests()
{
    if (m_fallbackSecretStore)
        m_fallbackSecretStore->abandonPending();
}

bool PreferencesManager::init()
{
    // loadConnectionDescriptions() below uses m_connectionPasswords without a null check, so the
    // holder has to exist by then.
    ensureSecretStore();
    if (!QKPreferencesManager::init())
        return false;

    const QString folder = QKFoundation::pathOfLibraryApplicationSupportSubfolder();
    m_kCallTrackerPointsArchivePath = QDir::cleanPath(velmor::format(QStringLiteral("%@/CallTrackerPoints.plist"), folder));
    m_kVersion30CalledContactsArchivePath = QDir::cleanPath(velmor::format(QStringLiteral("%@/CalledContacts30.data"), folder));
    // The load and save methods use both file objects without a null check; they can be called
    // only after init() has returned true.
    m_callTrackerPointsFile = std::make_unique<velmor::StoredFile>(m_kCallTrackerPointsArchivePath,
                                                                   decodes([](const QByteArray& bytes) { return pointsIn(bytes); }));
    m_calledContactsFile = std::make_unique<velmor::StoredFile>(m_kVersion30CalledContactsArchivePath,
                                                                decodes([](const QByteArray& bytes) { return contactsIn(bytes); }));

    loadConnectionDescriptions();
    return true;
}

// The dictionary is taken by value, so the passwords go into a copy. Passing true marks those
// still being read, and the marks have to come back through preferencesForStoring() to be taken
// out. A value that is not an array passes through as it is.
Dictionary PreferencesManager::preferencesForLayering(Dictionary stored)
{
    ensureSecretStore();
    const Value descriptions = stored.value(ConnectionDescription);
    if (descriptions.isArray())
        stored.insert(ConnectionDescription, Value(m_connectionPasswords->withPasswords(descriptions.array(), true)));
    return stored;
}

Dictionary PreferencesManager::preferencesForStoring(Dictionary combined)
{
    ensureSecretStore();
    // Number settings that cannot be used are dropped before anything is stored.
    combined = velmor::withoutUnusableNumberSettings(std::move(combined));
    const Value descriptions = combined.value(ConnectionDescription);
    if (descriptions.isArray())
        combined.insert(ConnectionDescription, Value(m_connectionPasswords->forStorage(descriptions.array())));
    // What the secret store just kept in the settings file must survive the replacement
    // of the whole domain.
    const QString fallbackKey = velmor::SettingsFallbackSecretStore::settingsKey();
    // Read only after forStorage() has run, because handing over a password can change this entry;
    // the one in `combined` may be older.
    const Value fallback = UserDefaults::standard().persistentDomain().value(fallbackKey);
    // Removing the key matters as much as copying it: an older entry left in `combined` would
    // bring back secrets the fallback no longer holds.
    if (fallback.isNull())
        combined.remove(fallbackKey);
    else
        combined.insert(fallbackKey, fallback);
    return combined;
}

void PreferencesManager::loadConnectionDescriptions()
{
    const Value stored = UserDefaults::standard().objectForKey(ConnectionDescription);
    m_connectionDescriptions = Array();
    // No stored value is the normal empty case: the list stays empty and the next write may store
    // it.
    if (stored.isNull()) {
        QKLog::forTraceKey(TraceTelephonyConnections)
            .logUsingFormat(QStringLiteral("There is no user defaults value for %@"), ConnectionDescription);
        return;
    }
    if (!stored.isArray()) {
        // The flag makes writeConnectionDescriptions() leave the unreadable value alone for as
        // long as no connection is configured.
        m_keepsUnreadableDescriptions = true;
        QKLog::logWithFormat(QStringLiteral("The user default %@ is not an array of connection descriptions; it is kept as "
                                            "it is and no connection is read from it."),
                             ConnectionDescription);
        return;
    }
    // A description without a unique identifier keeps its password in the settings, so secrets are
    // masked before the value is traced.
    const Value storedForLog = QKFoundation::maskedSecrets(stored);
    QKLog::forTraceKey(TraceTelephonyConnections)
        .logUsingFormat(QStringLiteral("connectionDescriptions from user defaults = %@"), storedForLog);
    Array descriptions = stored.array();
    // Has to come before withPasswords(), which skips shared identifiers: two descriptions with A
    // would both stay without a password, while after the repair the first is the only A and gets
    // its own. The new identifiers are stored with the next write, not here.
    repairConnectionIDs(descriptions);
    m_connectionDescriptions = m_connectionPasswords->withPasswords(descriptions);
}

void PreferencesManager::writeConnectionDescriptions()
{
    // If the settings hold a text instead of an array, writing an empty list returns here and the
    // text stays. Once a connection is added the list has one entry, the flag is cleared for good,
    // and the text is replaced.
    if (m_keepsUnreadableDescriptions) {
        if (m_connectionDescriptions.isEmpty())
            return; // nothing would take the place of what is stored
        m_keepsUnreadableDescriptions = false;
        QKLog::logWithFormat(QStringLiteral("The user default %@ that was not an array is replaced by the connections now configured."),
                             ConnectionDescription);
    }
    // forStorage() returns a separate array without the keyed passwords; the descriptions in
    // memory keep theirs.
    UserDefaults::standard().setObject(ConnectionDescription, Value(m_connectionPasswords->forStorage(m_connectionDescriptions)));
}

// The description is taken as given. Identifiers are repaired only at load, so one shared with a
// listed description stays shared until then.
void PreferencesManager::addConnectionDescription(const Value& description)
{
    m_connectionDescriptions.append(description);
    writeConnectionDescriptions();
}

void PreferencesManager::removeConnectionDescriptionWithID(const QString& connectionID)
{
    // A copy, not a pointer, because removeIf() below moves the elements of the list while it
    // compares against this value. If several descriptions match, the last one is picked.
    std::optional<Value> picked;
    for (const Value& description : m_connectionDescriptions) {
        if (description.value(ConnectionDescriptionKey::configuration).value(QKTelephonyConnectionKey::connectionID) == Value(connectionID))
            picked = description;
    }
    // For an unknown identifier neither the list, the secret nor the settings are touched.
    if (!picked)
        return;
    m_connectionDescriptions.removeIf([&](const Value& description) { return description == *picked; });
    // forStorage() sees only descriptions still in the list, so the secret of one taken out has to
    // be removed here.
    m_connectionPasswords->forget(connectionID);
    writeConnectionDescriptions();
}

// Replaces configurations without changing the length or order of the list. With A and B listed,
// passing a new B and an unlisted C leaves A as it is, replaces B and ignores C.
void PreferencesManager::setConnectionConfigurations(const Array& configurations)
{
    Array replaced;
    replaced.reserve(m_connectionDescriptions.size());
    for (const Value& description : m_connectionDescriptions) {
        const Value storedID = description.value(ConnectionDescriptionKey::configuration).value(QKTelephonyConnectionKey::connectionID);
        // Points into `configurations`, which stays unchanged during the call; the first
        // configuration with the identifier is taken.
        const Value* match = nullptr;
        if (storedID.isString()) {
            for (const Value& configuration : configurations) {
                if (configuration.isDictionary() && configuration.value(QKTelephonyConnectionKey::connectionID) == storedID) {
                    match = &configuration;
                    break;
                }
            }
        }
        if (!match) {
            replaced.append(description);
            continue;
        }
        // The entry is built anew from the configuration and the plug-in identifier; other keys of
        // the old description are not carried over.
        Dictionary entry;
        entry.insert(ConnectionDescriptionKey::configuration, *match);
        entry.insert(ConnectionDescriptionKey::pluginIdentifier, description.value(ConnectionDescriptionKey::pluginIdentifier));
        replaced.append(Value(std::move(entry)));
    }
    m_connectionDescriptions = std::move(replaced);
    // A replacement that comes without a password counts as cleared in forStorage(), unless the
    // password is still being read.
    writeConnectionDescriptions();
}

// Merges the entries into one configuration: given keys are added or overwritten and the others
// stay. With a name and a host stored, passing only a name keeps the host.
void PreferencesManager::updateDescriptionOfConnectionWithID(const QString& connectionID, const Dictionary& entries)
{
    for (Value& description : m_connectionDescriptions) {
        if (description.value(ConnectionDescriptionKey::configuration).value(QKTelephonyConnectionKey::connectionID) != Value(connectionID))
            continue;
        Dictionary configuration = description.value(ConnectionDescriptionKey::configuration).dictionary();
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
            configuration.insert(it.key(), it.value());
        description = description.inserting(ConnectionDescriptionKey::configuration, Value(std::move(configuration)));
        // Only the first match is changed, and the list is written once; an unknown identifier
        // ends at the log line below with nothing written.
        writeConnectionDescriptions();
        return;
    }
    QKLog::logWithFormat(QStringLiteral("Did not find connection with ID %@"), connectionID);
}

// Takes the path of a file and creates the folder it lies in. Both callers go on to their write
// whatever the answer is, so a failure is logged here.
bool PreferencesManager::createFolderOf(const QString& path)
{
    const QString folder = QFileInfo(path).path();
    if (QKFoundation::recursivelyCreateDirectoriesInPath(folder))
        return true;
    QKLog::logWithFormat(QStringLiteral("could not create directory %@"), folder);
    return false;
}

Dictionary PreferencesManager::loadCallTrackerPoints()
{
    QStringList leftOut;
    const auto decode = [&leftOut](const QByteArray& bytes) { return pointsIn(bytes, &leftOut); };
    // The file comes first, then the value in the user defaults, then an empty dictionary, so the
    // caller gets a dictionary in every case.
    if (std::optional<Dictionary> points = m_callTrackerPointsFile->read(decode)) {
        if (!leftOut.isEmpty()) {
            const QString reasons = leftOut.join(QStringLiteral("; "));
            QKLog::logWithFormat(QStringLiteral("call tracker points file '%@': left out what no property list can hold: %@"),
                                 m_kCallTrackerPointsArchivePath, reasons);
            // The points returned lack the values left out, and so will the next save; the file as
            // it is now is therefore kept aside before that write.
            m_callTrackerPointsFile->keepAsideBeforeNextWrite();
        }
        return std::move(*points);
    }
    const Value older = UserDefaults::standard().objectForKey(CallTrackerPoints);
    if (older.isDictionary())
        return older.dictionary();
    return Dictionary();
}

// For losses the loader cannot see: pointsIn() checks that the root is a dictionary, not what its
// entries mean.
void PreferencesManager::keepCallTrackerPointsAsideBeforeNextSave()
{
    m_callTrackerPointsFile->keepAsideBeforeNextWrite();
}

void PreferencesManager::saveCallTrackerPoints(const Dictionary& points)
{
    createFolderOf(m_kCallTrackerPointsArchivePath);
    const QByteArray xml = velmor::PropertyList::writeXml(Value(points));
    QString error;
    // Empty output means that the points could not be encoded; the test comes first, so the stored
    // file is not overwritten with nothing.
    if (xml.isEmpty() || !m_callTrackerPointsFile->write(xml, &error))
        QKLog::logWithFormat(QStringLiteral("could not write call tracker points file '%@'"), m_kCallTrackerPointsArchivePath);
}

QList<std::shared_ptr<Contact>> PreferencesManager::loadCalledContacts()
{
    finishPendingSaves(); // the file is read as last saved, and its state is this thread's again
    // A history written by another program may be far longer than the dial window keeps:
    // only the newest entries are read.
    const auto limit = static_cast<qsizetype>(velmor::usableNumberSetting(CalledContactListLimit).doubleValue());
    std::optional<UnarchivedContacts> read =
        m_calledContactsFile->read([limit](const QByteArray& bytes) { return contactsIn(bytes, limit); });
    // A file that gives no readable history leads to an empty list, not to an error for the
    // caller.
    if (!read)
        return {};
    // Contacts or fields that could not be read are not in the returned list, so the next save
    // would lose them without the file kept aside.
    if (!read->skipped.isEmpty()) {
        logSkippedHistoryParts(read->skipped);
        m_calledContactsFile->keepAsideBeforeNextWrite();
    }
    // With a limit of 100 and 250 entries, 100 are read and `unread` is above 0. With a limit of
    // 0, contactsIn() still reads one contact, so the size test catches a file with a single entry
    // and resize() empties the list. The inner maximum turns a negative limit into 0, as resize()
    // needs.
    if (read->unread > 0 || read->contacts.size() > limit) {
        read->contacts.resize(std::min(read->contacts.size(), std::max<qsizetype>(limit, 0)));
        QKLog::logWithFormat(QStringLiteral("call history file '%@' holds %ld entries; kept the newest %ld (%@)."),
                             m_kVersion30CalledContactsArchivePath, read->entries, read->contacts.size(), CalledContactListLimit);
        m_calledContactsFile->keepAsideBeforeNextWrite(velmor::StoredFile::PartRead::Trimmed);
    }
    return std::move(read->contacts);
}

void PreferencesManager::finishPendingSaves()
{
    // The writer is made by the first save; before that there is nothing to wait for.
    if (m_calledContactsWriter)
        m_calledContactsWriter->waitUntilIdle();
}

void PreferencesManager::logSkippedHistoryParts(const QStringList& skipped) const
{
    // One line per load, however many records a damaged file holds.
    constexpr qsizetype kListed = 20;
    // mid() copes with shorter lists. With 23 reasons, 20 are listed and the line "... and 3 more"
    // follows.
    QString reasons = skipped.mid(0, kListed).join(QStringLiteral("\n  "));
    if (skipped.size() > kListed)
        reasons += velmor::format(QStringLiteral("\n  ... and %ld more"), skipped.size() - kListed);
    const qsizetype count = skipped.size();
    QKLog::logWithFormat(QStringLiteral("call history file '%@': %ld records or fields could not be read and were left out:\n  %@"),
                         m_kVersion30CalledContactsArchivePath, count, reasons);
}

void PreferencesManager::saveCalledContacts(const QList<std::shared_ptr<Contact>>& contacts)
{
    // The contacts are the caller's: they are archived here, and only the bytes cross over.
    QString error;
    QByteArray archive = archiveContacts(contacts, &error);
    // An empty archive means that archiving failed; returning here leaves the stored history as it
    // was.
    if (archive.isEmpty()) {
        QKLog::logWithFormat(QStringLiteral("could not write call history file '%@': %@"), m_kVersion30CalledContactsArchivePath, error);
        return;
    }
    if (!m_calledContactsWriter)
        m_calledContactsWriter = std::make_unique<velmor::CoalescingWorker>();
    // The job owns the bytes and uses m_calledContactsFile away from the calling thread. That is
    // why loadCalledContacts() waits for the worker before it touches the file, and why the
    // destructor ends the worker first.
    m_calledContactsWriter->submit([this, archive = std::move(archive)] {
        createFolderOf(m_kVersion30CalledContactsArchivePath);
        QString writeError;
        if (!m_calledContactsFile->write(archive, &writeError))
            QKLog::logWithFormat(QStringLiteral("could not write call history file '%@': %@"), m_kVersion30CalledContactsArchivePath,
                                 writeError);
    });
}

// An empty text stands for no account configured, no password, a failed read and an unfinished one
// alike; defaultLDAPPasswordIsBeingRead() tells the unfinished one apart.
QString PreferencesManager::defaultLDAPPassword()
{
    const UserDefaults& defaults = UserDefaults::standard();
    const QString server = defaults.stringForKey(LDAPServer).value_or(QString());
    const QString userDN = defaults.stringForKey(LDAPUserDN).value_or(QString());
    if (server.isEmpty() || userDN.isEmpty())
        return QStringLiteral("");
    return ldapPasswordForServer(server, userDN);
}

bool PreferencesManager::defaultLDAPPasswordIsBeingRead() const
{
    const UserDefaults& defaults = UserDefaults::standard();
    const auto known = m_ldapPasswords.constFind(
        ldapKey(defaults.stringForKey(LDAPServer).value_or(QString()), defaults.stringForKey(LDAPUserDN).value_or(QString())));
    // No entry means not asked for or failed, an entry without a value means being read, and an
    // entry with a value, even an empty text, means known.
    return known != m_ldapPasswords.constEnd() && !known->has_value();
}

void PreferencesManager::preloadDefaultLDAPPassword(std::function<void()> answered)
{
    const UserDefaults& defaults = UserDefaults::standard();
    const QString server = defaults.stringForKey(LDAPServer).value_or(QString());
    const QString userDN = defaults.stringForKey(LDAPUserDN).value_or(QString());
    // In these cases no read starts and `answered` does not run, so a caller cannot count on being
    // called back.
    if (server.isEmpty() || userDN.isEmpty() || m_ldapPasswords.contains(ldapKey(server, userDN)))
        return;
    ensureSecretStore();
    const QString key = ldapKey(server, userDN);
    // Entered before the request, so that ldapPasswordForServer() meanwhile returns an empty text
    // at once instead of starting a blocking read of its own.
    m_ldapPasswords.insert(key, std::nullopt);
    m_fallbackSecretStore->lookupLater(
        ldapAttributes(server, userDN), [this, key, server, userDN, answered = std::move(answered)](const std::optional<QString>& password,
                                                                                                    const velmor::SecretStoreError& error) {
            // Looked up afresh, because the hash may have changed since the request. If
            // setLDAPPassword() or removeLDAPPassword() ran meanwhile, the entry has a value; that
            // value stands, and `answered` is not called.
            const auto entry = m_ldapPasswords.find(key);
            if (entry == m_ldapPasswords.end() || entry->has_value())
                return; // written meanwhile
            if (password) {
                *entry = *password;
            } else {
                m_ldapPasswords.erase(entry); // read again when asked
                QKLog::logWithFormat(QStringLiteral("Could not retrieve LDAP password from keychain (server=%@, userDN=%@, error %d [%@])"),
                                     server, userDN, static_cast<int>(error.kind), error.message);
            }
            // Runs after a failed read too, when the entry is already gone.
            if (answered)
                answered();
        });
}

QString PreferencesManager::ldapPasswordForServer(const QString& server, const QString& userDN)
{
    QKLog::forTraceKey(TraceLDAPPassword).logUsingFormat(QStringLiteral("server=%@, userDN=%@"), server, userDN);
    if (server.isEmpty() || userDN.isEmpty())
        return QStringLiteral("");
    ensureSecretStore();
    // A cached entry is answered without going to the store; one still being read gives an empty
    // text.
    if (const auto known = m_ldapPasswords.constFind(ldapKey(server, userDN)); known != m_ldapPasswords.constEnd()) {
        if (!*known)
            QKLog::forTraceKey(TraceLDAPPassword).logUsingFormat(QStringLiteral("password still being read"));
        return known->value_or(QString());
    }
    QKLog::forTraceKey(TraceLDAPPassword).logUsingFormat(QStringLiteral("reading password"));
    velmor::SecretStoreError error;
    // Waits for the store's answer, unlike the preload. The result is not put into
    // m_ldapPasswords, so the next call reads again unless an entry has been made by then.
    if (auto password = m_secretStore->lookup(ldapAttributes(server, userDN), &error))
        return *password;
    QKLog::logWithFormat(QStringLiteral("Could not retrieve LDAP password from keychain (server=%@, userDN=%@, error %d [%@])"), server,
                         userDN, static_cast<int>(error.kind), error.message);
    return QStringLiteral("");
}

bool PreferencesManager::setLDAPPassword(const QString& password, const QString& server, const QString& userDN)
{
    QKLog::forTraceKey(TraceLDAPPassword).logUsingFormat(QStringLiteral("server=%@, userDN=%@"), server, userDN);
    // With this setting on, neither the store nor the cache is touched, and false tells the caller
    // that nothing was written.
    if (UserDefaults::standard().boolForKey(LDAPPasswordUseSystemKeychain)) {
        QKLog::forTraceKey(TraceLDAPPassword).logUsingFormat(QStringLiteral("LDAP password stored in System.keychain - not written"));
        return false;
    }
    ensureSecretStore();
    QKLog::forTraceKey(TraceLDAPPassword).logUsingFormat(QStringLiteral("storing password"));
    velmor::SecretStoreError error;
    const bool stored = m_secretStore->store(ldapAttributes(server, userDN), password, &error);
    // Cached whatever the store answered, so the rest of the run uses the new password. The value
    // also makes a preload still running drop its older answer.
    m_ldapPasswords.insert(ldapKey(server, userDN), password);
    // Also when the settings file took the password in place of the secret store.
    if (error.kind != velmor::SecretStoreError::Kind::None)
        QKLog::logWithFormat(QStringLiteral("SecKeychainAddInternetPassword() returned error %d"), static_cast<int>(error.kind));
    return stored;
}

bool PreferencesManager::removeLDAPPassword(const QString& server, const QString& userDN)
{
    QKLog::forTraceKey(TraceLDAPPassword).logUsingFormat(QStringLiteral("server=%@, userDN=%@"), server, userDN);
    if (UserDefaults::standard().boolForKey(LDAPPasswordUseSystemKeychain)) {
        QKLog::forTraceKey(TraceLDAPPassword).logUsingFormat(QStringLiteral("LDAP password stored in System.keychain - not removed"));
        return false;
    }
    ensureSecretStore();
    QKLog::forTraceKey(TraceLDAPPassword).logUsingFormat(QStringLiteral("removing password"));
    velmor::SecretStoreError error;
    const bool removed = m_secretStore->remove(ldapAttributes(server, userDN), &error);
    // An empty text is entered instead of erasing the entry: the password then counts as known to
    // be empty, later calls do not ask the store, and a preload still running cannot bring the
    // removed one back.
    m_ldapPasswords.insert(ldapKey(server, userDN), QString());
    if (error.kind != velmor::SecretStoreError::Kind::None)
        QKLog::logWithFormat(QStringLiteral("Could not remove LDAP password from keychain (server=%@, userDN=%@, error %d [%@])"), server,
                             userDN, static_cast<int>(error.kind), error.message);
    return removed;
}

bool PreferencesManager::displayFavoriteCategoryInDock() const
{
    return UserDefaults::standard().boolForKey(DisplayFavoriteCategoryInDock);
}

void PreferencesManager::setBuiltInDefaultConfigurationDataForRegistrationDomain()
{
    // The base class has to go first: it sets the member that the next statement merges the
    // built-in defaults into, and running it afterwards could undo the merge.
    QKPreferencesManager::setBuiltInDefaultConfigurationDataForRegistrationDomain();
    m_builtInDefaultConfigurationDataForRegistrationDomain = velmorAdditions::dictionaryByMergingDataFrom(
        m_builtInDefaultConfigurationDataForRegistrationDomain, velmor::builtInDefaults(), true, true);
}

std::shared_ptr<PreferencesManager> PreferencesManager::sharedInstance()
{
    return velmor::sharedInstanceOf<PreferencesManager>();
}
