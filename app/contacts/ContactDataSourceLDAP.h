#pragma once

#include "contacts/ContactDataSource.h"
#include "contacts/ldap_handle.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QKLDAPConnection2;

namespace velmor {
class Alerts;
}

// What the directory source needs from the rest of the application, installed once at
// start-up (the contact library cannot reach the settings store itself).
struct LDAPSourceServices {
    // The stored password of the present `LDAPServer` and `LDAPUserDN`, "" when none.
    // Null: no password.
    std::function<QString()> password;
    // True while that password is still being read: a connect then waits for it, without
    // the missing-password alert. Null: never.
    std::function<bool()> passwordPending;
    // Where the missing-password alert goes; null: it is only logged.
    std::shared_ptr<velmor::Alerts> alerts;
};

// One entry of a search: attribute names in lower case to their values in the server's
// order; "dn" holds the distinguished name when the server gave one.
using LDAPEntry = QHash<QString, QStringList>;

// What one search keeps of the server's answer, whatever the server sends: a broken or
// hostile server must hold neither the search thread nor the memory.
struct LDAPAnswerLimits {
    // Values kept of one attribute of one entry; the others are left out (logged).
    int valuesPerAttribute = 100;
    // Directory data kept of one answer: values, attribute names and distinguished names,
    // plus a small charge per entry and per value. The entries beyond it are left out
    // (logged) and the answer is not complete. No single message from the server may be
    // larger either: such a message fails the search.
    qsizetype bytesPerAnswer = 4 * 1024 * 1024;
};

// The settings a connect takes to the connect thread.
struct LDAPConnectRequest {
    std::optional<QString> server;
    std::optional<QString> user;
    std::optional<QString> password;
    // Network and operation time-out of connect and bind, in seconds.
    double timeoutSeconds = 10;
};

// The contact source over an LDAP directory (OpenLDAP's libldap).
//
// A connection is held only while requests wait: creating the source connects once, the
// base disconnects it when the queue runs empty, the next request connects again with the
// settings read anew. Connect and bind run on a thread of their own and report on the main
// thread; one search at a time uses the handle, on its search thread.
//
// Ownership: the source owns its handle and unbinds it whenever it is replaced or
// cleared, and when the source goes. A running connect or search thread keeps the source
// alive until it ends.
class ContactDataSourceLDAP : public ContactDataSource {
public:
    ContactDataSourceLDAP() = default;
    ~ContactDataSourceLDAP() override;

    static void setServices(LDAPSourceServices services);
    static LDAPSourceServices services();

    // A new source named "LDAP", connecting at once.
    static std::shared_ptr<ContactDataSourceLDAP> make(const std::shared_ptr<ContactSearchController>& controller);

    bool initWithUniqueName(const QString& uniqueName, const std::shared_ptr<ContactSearchController>& controller) override;

    // ---- Connection (main thread)
    bool connectionParametersAreValid() override;
    void connect() override;
    void disconnect() override;
    // Takes over the holder's handle and settings, then runs the queue.
    void connectionEstablished(QKLDAPConnection2& connection);
    using ContactDataSource::connectionEstablished;
    void connectionNotEstablished() override;
    // The connection is given up and the queue emptied; the next request connects anew.
    void searchAborted();

    void setServerNameOrAddress(const QString& value) { m_serverNameOrAddress = value; }
    void setOriginalServerNameOrAddressAndPort(const std::optional<QString>& value) { m_originalServerNameOrAddressAndPort = value; }
    void setOriginalLogonString(const std::optional<QString>& value) { m_originalLogonString = value; }
    void setOriginalPassword(const std::optional<QString>& value) { m_originalPassword = value; }
    void setLDAPSearchBase(const QString& value) { m_ldapSearchBase = value; }
    void setLDAPSearchResultAttributes(const QStringList& attributes);

    LDAP* ldapConnection() const { return m_ldapConnection.get(); }
    const QString& serverNameOrAddress() const { return m_serverNameOrAddress; }
    int serverPort() const { return m_serverPort; }
    const QStringList& ldapSearchResultAttributes() const { return m_ldapSearchResultAttributes; }
    bool hasWarnedAboutMissingPassword() const { return m_hasWarnedAboutMissingPassword; }
    // A connect found the password missing: requests wait as while connecting, and no
    // request connects (nor asks for the password) again. The stretch ends with the next
    // connect() that the source is asked for directly, or with the source, which the
    // controller replaces when the preferences window closes.
    bool waitingForPassword() const { return m_waitingForPassword; }
    // Connect and bind give up after this long (10 s unless set): a server that accepts
    // and never answers must not hold the connect thread.
    void setConnectTimeout(double seconds) { m_connectTimeout = seconds; }
    // Set on the main thread while no search runs.
    void setAnswerLimits(const LDAPAnswerLimits& limits) { m_answerLimits = limits; }
    const LDAPAnswerLimits& answerLimits() const { return m_answerLimits; }

    // ---- Matching (main thread)
    // Typed words are searched as typed (the base's escapedSearchStringFrom()): the filter
    // escapes what RFC 4515 asks for, so the cache matches the same words as the server.
    // Words shorter than minimumSearchLength are left out here, as the search leaves them out.
    bool contactMatchesSearchStrings(Contact& contact, const QStringList& strings) override;

    // ---- Connect thread
    // Opens, configures and binds a handle; null on any failure (logged).
    std::unique_ptr<QKLDAPConnection2> backgroundConnectAndBind(const LDAPConnectRequest& request);

    // ---- Search thread
    // Null: the request cannot be searched (dropped) or the search failed (aborted).
    std::optional<QList<LDAPEntry>> searchForSubstrings(const std::optional<QStringList>& strings, const QStringList& attributes,
                                                        const QString& searchBase, int resultLimit, bool& resultsAreComplete);
    std::optional<QList<LDAPEntry>> searchForPhoneNumber(const std::optional<QString>& number, const QStringList& attributes,
                                                         const QString& searchBase, int resultLimit, bool& resultsAreComplete);
    // `resultLimit` above 0 bounds the entries taken, whatever the server sends.
    std::optional<QList<LDAPEntry>> searchWithLDAPQueryString(const QString& filter, const QString& searchBase, int resultLimit,
                                                              bool& resultsAreComplete);
    // The flag is ignored: no photo is fetched.
    std::shared_ptr<Contact> contactFromLDAPEntry(const LDAPEntry& entry, bool includePhotos);

protected:
    bool connectionIsPending() const override { return m_dataSourceConnecting || m_waitingForPassword; }
    // Server and bind DN against the settings; the password was read by this connect
    // attempt and is not asked for again before each search (a changed one reaches the
    // source through connectionParametersAreValid() when the preferences window closes).
    bool connectionStillMatchesSettings() override;
    void backgroundSearchForContactsMatchingStrings(const QStringList& strings) override;
    void backgroundSearchForContactsWithPhoneNumber(const ContactSearchResult& argument) override;

private:
    void backgroundConnectToLDAPServer(const LDAPConnectRequest& request);
    void setLdapConnection(LDAPHandle connection);
    void readAttributeSettings();
    // The entries with at least one number, as contacts.
    ContactList contactsFromEntries(const QList<LDAPEntry>& entries);
    void delayResultsForDebugging();

    LDAPHandle m_ldapConnection;
    QString m_serverNameOrAddress;
    int m_serverPort = 0;
    QString m_ldapSearchBase;
    unsigned m_ldapStringEncoding = 4;
    QStringList m_ldapSearchResultAttributes;
    std::optional<QString> m_originalServerNameOrAddressAndPort;
    std::optional<QString> m_originalLogonString;
    std::optional<QString> m_originalPassword;
    QStringList m_ldapSubstringSearchAttributes;
    QStringList m_ldapPhoneNumberSearchAttributes;
    std::optional<QString> m_ldapResultAttributeName;
    std::optional<QStringList> m_ldapResultAttributeNames;
    std::optional<QString> m_ldapResultAttributeNamesSeparator;
    QString m_ldapResultAttributeOrganization;
    QString m_ldapResultAttributeEmail;
    QStringList m_ldapResultAttributesWorkPhone;
    QStringList m_ldapResultAttributesHomePhone;
    QStringList m_ldapResultAttributesMobilePhone;
    QStringList m_ldapResultAttributesOtherPhone;
    bool m_hasWarnedAboutMissingPassword = false;
    bool m_waitingForPassword = false;
    double m_connectTimeout = 10;
    LDAPAnswerLimits m_answerLimits;
};
