// The directory source on the main thread: its settings, connecting and letting go of the
// connection, and the matchers of the result cache.

#include "contacts/ContactDataSourceLDAP.h"

#include "contacts/Contact.h"
#include "contacts/contact_search_trace.h"
#include "contacts/QKLDAPConnection2.h"
#include "contacts/contact_settings_keys.h"

#include "core/alerts.h"
#include "core/bundle.h"
#include "core/exception.h"
#include "core/main_thread.h"
#include "core/user_defaults.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>

using namespace velmor::settings;
using namespace velmor::trace;

namespace {

std::mutex& servicesMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Touched only with servicesMutex() held. Until something is installed, all three members are null
// and connect() runs without a password or an alert.
LDAPSourceServices& installedServices()
{
    static LDAPSourceServices services;
    return services;
}

velmor::UserDefaults& defaults()
{
    return velmor::UserDefaults::standard();
}

// A string array setting; absent, or anything but an array of strings, is absent.
std::optional<QStringList> stringArrayForKey(const QString& key)
{
    const velmor::Value value = defaults().objectForKey(key);
    if (!value.isArray())
        return std::nullopt;
    QStringList strings;
    for (const velmor::Value& element : value.array()) {
        // One wrong element voids the whole array: ["cn", 7] gives no value, not ["cn"], so the
        // caller falls back to its full default list. An empty array does count as a value and
        // gives an empty list.
        if (!element.isString())
            return std::nullopt;
        strings.append(element.string());
    }
    return strings;
}

// A setting of another type reads as absent, while an empty string is returned as a value. Callers
// to whom empty means unset, such as readAttributeSettings(), clear it themselves.
std::optional<QString> stringForKey(const QString& key)
{
    const velmor::Value value = defaults().objectForKey(key);
    if (!value.isString())
        return std::nullopt;
    return value.string();
}

QStringList list(std::initializer_list<const char16_t*> names)
{
    QStringList strings;
    for (const char16_t* name : names)
        strings.append(QString::fromUtf16(name));
    return strings;
}

QString quoted(const QStringList& strings)
{
    return u'(' + strings.join(QStringLiteral(", ")) + u')';
}

} // namespace

void ContactDataSourceLDAP::setServices(LDAPSourceServices services)
{
    const std::lock_guard lock(servicesMutex());
    installedServices() = std::move(services);
}

// Hands out a copy, so callers run the callbacks after the lock is gone. The mutex is not
// recursive: a callback that came back to services() while it was held would deadlock.
LDAPSourceServices ContactDataSourceLDAP::services()
{
    const std::lock_guard lock(servicesMutex());
    return installedServices();
}

// The shared_ptr must exist before initWithUniqueName() runs, because that calls connect(), which
// uses weak_from_this() and shared_from_this(). A source without a shared owner could not start
// its connect thread.
std::shared_ptr<ContactDataSourceLDAP> ContactDataSourceLDAP::make(const std::shared_ptr<ContactSearchController>& controller)
{
    auto source = std::make_shared<ContactDataSourceLDAP>();
    source->initWithUniqueName(QStringLiteral("LDAP"), controller);
    return source;
}

ContactDataSourceLDAP::~ContactDataSourceLDAP()
{
    setLdapConnection(nullptr);
}

// Connecting is the last step, since connect() may start a thread or raise the alert and relies on
// the base being initialised and the warning flag cleared. When the base refuses, nothing is
// connected.
bool ContactDataSourceLDAP::initWithUniqueName(const QString& uniqueName, const std::shared_ptr<ContactSearchController>& controller)
{
    if (!ContactDataSource::initWithUniqueName(uniqueName, controller))
        return false;
    m_searchResultsPriority = 2;
    m_ldapConnection.reset();
    m_hasWarnedAboutMissingPassword = false;
    connect();
    return true;
}

// ---- Connection

bool ContactDataSourceLDAP::connectionParametersAreValid()
{
    // A source that waits for a password has no connection to keep: a new one tries anew.
    if (m_waitingForPassword) {
        searchTrace(this, "connectionParametersAreValid", TraceSearchVerbose).logUsingFormat(u"connection parameters %@ valid", u"are not");
        return false;
    }
    const std::optional<QString> server = stringForKey(LDAPServer);
    const std::optional<QString> user = stringForKey(LDAPUserDN);
    const auto provider = services().password;
    const std::optional<QString> password = provider ? std::optional<QString>(provider()) : std::nullopt;
    // Two absent values do not count as equal: a source that has never connected has empty
    // originals and must read as not valid even when no server is set.
    const auto same = [](const std::optional<QString>& a, const std::optional<QString>& b) { return a && b && *a == *b; };
    const bool valid =
        same(m_originalServerNameOrAddressAndPort, server) && same(m_originalLogonString, user) && same(m_originalPassword, password);
    searchTrace(this, "connectionParametersAreValid", TraceSearchVerbose)
        .logUsingFormat(u"connection parameters %@ valid", valid ? u"are" : u"are not");
    return valid;
}

bool ContactDataSourceLDAP::connectionStillMatchesSettings()
{
    const auto same = [](const std::optional<QString>& a, const std::optional<QString>& b) { return a && b && *a == *b; };
    // The password is only checked for having been recorded by a connect, not compared. A source
    // that has never connected therefore fails here whatever the settings say.
    const bool valid = same(m_originalServerNameOrAddressAndPort, stringForKey(LDAPServer)) &&
                       same(m_originalLogonString, stringForKey(LDAPUserDN)) && m_originalPassword.has_value();
    searchTrace(this, "connectionStillMatchesSettings", TraceSearchVerbose)
        .logUsingFormat(u"connection parameters %@ valid", valid ? u"are" : u"are not");
    return valid;
}

// Main-thread half of a connect: decides whether to go ahead with the password at hand, reads the
// settings, then starts a thread that ends in connectionEstablished() or
// connectionNotEstablished(). The two early returns start no thread and leave the source waiting,
// so connectionIsPending() stays true.
void ContactDataSourceLDAP::connect()
{
    const char* const method = "connect";
    searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"connect");
    if (m_ldapConnection)
        disconnect();

    const auto installed = services();
    if (installed.passwordPending && installed.passwordPending()) {
        // Bound without it, the server would refuse or take an anonymous bind: the source
        // waits, and is made anew once the password has been read.
        searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"the password is still being read");
        m_waitingForPassword = true;
        return;
    }
    const std::optional<QString> password = installed.password ? std::optional<QString>(installed.password()) : std::nullopt;
    // An empty password stops the connect only while the keychain setting is on. With it off, an
    // empty or absent password goes on to the bind as it is.
    if (defaults().boolForKey(LDAPPasswordUseSystemKeychain) && (!password || password->isEmpty())) {
        if (!m_hasWarnedAboutMissingPassword) {
            QKLog::logSelf(this, method).logAlways(true).logWithFormat(u"LDAPPasswordUseSystemKeychainKey is set and no password is given");
            if (installed.alerts) {
                velmor::Alert alert;
                const std::shared_ptr<velmor::Bundle> bundle = velmor::Bundle::mainBundle();
                const auto localized = [&bundle](const QString& text) { return bundle ? bundle->localizedStringForKey(text, text) : text; };
                alert.messageText = localized(QStringLiteral("LDAP Error"));
                alert.informativeText =
                    localized(QStringLiteral("No LDAP search because LDAP password is not set. Please consult your system administrator."));
                // The alert can outlive the source; a weak reference lets the source go, and the
                // answer then does nothing.
                std::weak_ptr<ContactDataSource> weak = weak_from_this();
                installed.alerts->show(alert, [weak](int) {
                    if (const auto self = std::static_pointer_cast<ContactDataSourceLDAP>(weak.lock()))
                        self->m_hasWarnedAboutMissingPassword = true;
                });
            }
            // Shown without a nested event loop: the flag is set now, so that requests
            // arriving while the alert is open do not raise it again.
            m_hasWarnedAboutMissingPassword = true;
        }
        m_waitingForPassword = true;
        return;
    }
    m_hasWarnedAboutMissingPassword = false;
    m_waitingForPassword = false;
    // Set before the thread starts, so that connectionIsPending() already holds when the next
    // request arrives.
    m_dataSourceConnecting = true;

    // A setting of 3 gives 3, while 0 or -1 gives 2. A length of 0 would let empty words through
    // contactMatchesSearchStrings(), and an empty word is contained in every text; a negative one
    // cast to size_t would become huge and rule out every word.
    const std::int64_t minimum = defaults().integerForKey(LDAPMinimumSearchStringLength);
    m_minimumSearchLength = minimum > 0 ? static_cast<std::size_t>(minimum) : 2;
    setLDAPSearchBase(stringForKey(LDAPSearchBase).value_or(QString()));
    readAttributeSettings();

    // The thread gets its own copy of these values. They are also handed to the finished
    // connection, so a server or user changed during the connect shows up as a mismatch later
    // instead of being taken for the one in use.
    LDAPConnectRequest request;
    request.server = stringForKey(LDAPServer);
    request.user = stringForKey(LDAPUserDN);
    request.password = password;
    request.timeoutSeconds = m_connectTimeout;
    searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"Starting background connection");
    try {
        // Moved into the lambda, this reference keeps the source alive while the detached thread
        // works, as nothing joins it.
        auto self = std::static_pointer_cast<ContactDataSourceLDAP>(shared_from_this());
        std::thread([self = std::move(self), request]() mutable {
            self->backgroundConnectToLDAPServer(request);
            // The source's last reference may be this one: let it go on the main thread.
            velmor::performOnMainThread([last = std::move(self)] {}, false);
        }).detach();
    } catch (const std::system_error& error) {
        // std::thread throws when the system cannot start another thread. No thread would report
        // then, so the failure is reported here, already on the main thread; otherwise the source
        // would stay connecting and its requests would wait on.
        const QString reason = QString::fromLocal8Bit(error.what());
        QKLog::logSelf(this, method).logAlways(true).logWithFormat(u"could not start the connect thread: %@", reason);
        connectionNotEstablished();
    }
}

// Runs at each connect that goes ahead, before its thread starts, so changed attribute settings
// take effect with the next connection.
void ContactDataSourceLDAP::readAttributeSettings()
{
    const char* const method = "connect";
    m_ldapSubstringSearchAttributes = stringArrayForKey(LDAPSubstringSearchAttributes).value_or(list({u"cn", u"o"}));
    m_ldapPhoneNumberSearchAttributes =
        stringArrayForKey(LDAPPhoneNumberSearchAttributes)
            .value_or(list({u"homephone", u"homePhone", u"telephonenumber", u"telephoneNumber", u"mobiletelephonenumber", u"mobile"}));

    // Empty values are reset to absent, because the choice between the single name and the list
    // further down tests only for presence.
    m_ldapResultAttributeName = stringForKey(LDAPResultAttributeName);
    if (m_ldapResultAttributeName && m_ldapResultAttributeName->isEmpty())
        m_ldapResultAttributeName.reset();
    m_ldapResultAttributeNames = stringArrayForKey(LDAPResultAttributeNames);
    if (m_ldapResultAttributeNames && m_ldapResultAttributeNames->isEmpty())
        m_ldapResultAttributeNames.reset();
    m_ldapResultAttributeNamesSeparator = stringForKey(LDAPResultAttributeNamesSeparator);
    if (m_ldapResultAttributeNamesSeparator && m_ldapResultAttributeNamesSeparator->isEmpty())
        m_ldapResultAttributeNamesSeparator.reset();
    const QString names = m_ldapResultAttributeNames ? quoted(*m_ldapResultAttributeNames) : QString();
    searchTrace(this, method, TraceLDAPVerbose).logUsingFormat(u"LDAPResultAttributeName=\"%@\"", m_ldapResultAttributeName);
    searchTrace(this, method, TraceLDAPVerbose).logUsingFormat(u"LDAPResultAttributeNames=\"%@\"", names);
    searchTrace(this, method, TraceLDAPVerbose)
        .logUsingFormat(u"LDAPResultAttributeNamesSeparator=\"%@\"", m_ldapResultAttributeNamesSeparator);

    // Both may stay set: the single name is tested first when the request list is built below, so
    // it wins.
    if (m_ldapResultAttributeName && m_ldapResultAttributeNames) {
        QKLog::logSelf(this, method)
            .logAlways(true)
            .logWithFormat(u"Default values set for %@ AND %@. Using value for %@ (%@).", u"LDAPResultAttributeName",
                           u"LDAPResultAttributeNames", u"LDAPResultAttributeName", *m_ldapResultAttributeName);
    }
    // After this at least one of the two has a value, which the unchecked dereference in the else
    // branch below depends on.
    if (!m_ldapResultAttributeName && !m_ldapResultAttributeNames) {
        m_ldapResultAttributeName = QStringLiteral("cn");
        searchTrace(this, method, TraceLDAP).logUsingFormat(u"Setting ldapResultAttributeName to \"%@\"", *m_ldapResultAttributeName);
    }

    m_ldapResultAttributeOrganization = stringForKey(LDAPResultAttributeOrganization).value_or(QStringLiteral("o"));
    m_ldapResultAttributeEmail = stringForKey(LDAPResultAttributeEmail).value_or(QStringLiteral("mail"));
    m_ldapResultAttributesWorkPhone =
        stringArrayForKey(LDAPResultAttributesWorkPhone).value_or(list({u"telephonenumber", u"telephoneNumber"}));
    m_ldapResultAttributesHomePhone = stringArrayForKey(LDAPResultAttributesHomePhone).value_or(list({u"homephone", u"homePhone"}));
    m_ldapResultAttributesMobilePhone =
        stringArrayForKey(LDAPResultAttributesMobilePhone).value_or(list({u"mobiletelephonenumber", u"mobile"}));
    m_ldapResultAttributesOtherPhone = stringArrayForKey(LDAPResultAttributesOtherPhone).value_or(QStringList());

    // With none of these settings present the list is cn, o, mail, telephonenumber,
    // telephoneNumber, homephone, homePhone, mobiletelephonenumber, mobile: nine names, as the
    // other phones default to none. Repeated names are kept, so an attribute configured for two
    // uses is listed twice.
    QStringList requested;
    if (m_ldapResultAttributeName)
        requested.append(*m_ldapResultAttributeName);
    else
        requested.append(*m_ldapResultAttributeNames);
    requested.append(m_ldapResultAttributeOrganization);
    requested.append(m_ldapResultAttributeEmail);
    requested.append(m_ldapResultAttributesWorkPhone);
    requested.append(m_ldapResultAttributesHomePhone);
    requested.append(m_ldapResultAttributesMobilePhone);
    requested.append(m_ldapResultAttributesOtherPhone);
    setLDAPSearchResultAttributes(requested);
}

void ContactDataSourceLDAP::setLDAPSearchResultAttributes(const QStringList& attributes)
{
    const QString text = quoted(attributes);
    searchTrace(this, "setLDAPSearchResultAttributes", TraceLDAPVerbose)
        .logUsingFormat(u"Setting LDAP query results attributes to: %@", text);
    m_ldapSearchResultAttributes = attributes;
}

void ContactDataSourceLDAP::setLdapConnection(LDAPHandle connection)
{
    if (m_ldapConnection && m_ldapConnection != connection) {
        // release() gives up ownership before the unbind, which frees the handle; otherwise the
        // holder would unbind the same pointer a second time when the new one is moved in. A null
        // argument just clears the member.
        const int result = ldap_unbind_ext_s(m_ldapConnection.release(), nullptr, nullptr);
        searchTrace(this, "setLdapConnection", TraceSearchVerbose)
            .logUsingFormat(u"ldap_unbind() returns '%s' (%d)", ldap_err2string(result), result);
    }
    m_ldapConnection = std::move(connection);
}

// Afterwards the member is null, so a second call only clears the flag. The original server, logon
// and password stay recorded until the next successful connect overwrites them.
void ContactDataSourceLDAP::disconnect()
{
    if (m_ldapConnection) {
        const int result = ldap_unbind_ext_s(m_ldapConnection.release(), nullptr, nullptr);
        m_dataSourceConnected = false;
        searchTrace(this, "disconnect", TraceSearchVerbose)
            .logUsingFormat(u"ldap_unbind() returns '%s' (%d)", ldap_err2string(result), result);
    }
    m_dataSourceConnected = false;
}

void ContactDataSourceLDAP::connectionEstablished(QKLDAPConnection2& connection)
{
    setLdapConnection(connection.takeLdapConnection());
    setServerNameOrAddress(connection.serverNameOrAddress());
    m_serverPort = connection.serverPort();
    m_ldapStringEncoding = connection.ldapStringEncoding();
    // These are the values the connect was made with, not what the settings say now; both validity
    // checks compare against them.
    setOriginalServerNameOrAddressAndPort(connection.originalServerNameOrAddressAndPort());
    setOriginalLogonString(connection.originalLogonString());
    setOriginalPassword(connection.originalPassword());
    searchTrace(this, "connectionEstablished", TraceLDAP)
        .logUsingFormat(u"ldapConnection: %p", static_cast<const void*>(m_ldapConnection.get()));
    // Must come last: the base runs the queue, and a search started there needs the handle and
    // encoding in place.
    ContactDataSource::connectionEstablished();
}

// Also reached from searchAborted(), so a handle may still be held here and is unbound before the
// base is told.
void ContactDataSourceLDAP::connectionNotEstablished()
{
    searchTrace(this, "connectionNotEstablished", TraceSearchVerbose).logUsingFormat(u"connection not established");
    setLdapConnection(nullptr);
    ContactDataSource::connectionNotEstablished();
}

void ContactDataSourceLDAP::searchAborted()
{
    searchTrace(this, "searchAborted", TraceSearchVerbose).logUsingFormat(u" (ContactDataSourceLDAP)");
    ContactDataSource::searchAborted();
    connectionNotEstablished();
}

// Each outcome is reported through the main thread, because the handle and the queue belong to it.
// Plain this is enough in the lambdas: the thread's function holds a shared_ptr to the source
// until this method returns.
void ContactDataSourceLDAP::backgroundConnectToLDAPServer(const LDAPConnectRequest& request)
{
    const char* const method = "backgroundConnectToLDAPServer";
    // An exception leaving a std::thread function would end the process, so the whole body runs
    // inside catchAtBoundary(), whose result tells whether it came through.
    const bool ended = velmor::catchAtBoundary([&] {
        searchTrace(this, method, TraceLDAP).logUsingFormat(u"building LDAP connection to %@ (user %@)", request.server, request.user);
        std::shared_ptr<QKLDAPConnection2> connection = backgroundConnectAndBind(request);
        if (connection) {
            searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"Building LDAP connection succeeded");
            // Should the hand-over not run (the application quits), the holder unbinds.
            velmor::performOnMainThread([this, connection] { connectionEstablished(*connection); }, true);
        } else {
            searchTrace(this, method, TraceLDAP).logUsingFormat(u"Building LDAP connection failed");
            velmor::performOnMainThread([this] { connectionNotEstablished(); }, true);
        }
    });
    // A connect that threw must not leave the source connecting for good.
    if (!ended)
        velmor::performOnMainThread([this] { connectionNotEstablished(); }, true);
}

// ---- Matching

bool ContactDataSourceLDAP::contactMatchesSearchStrings(Contact& contact, const QStringList& strings)
{
    QStringList searched;
    for (const QString& string : strings) {
        // size() counts UTF-16 units. With a minimum of 2, the words "ann" and "b" leave only
        // "ann" to be matched.
        if (static_cast<std::size_t>(string.size()) >= m_minimumSearchLength)
            searched.append(string);
    }
    // all_of() is true for an empty range, so without this a search of only short words would
    // match every contact.
    if (searched.isEmpty())
        return false;
    const auto contains = [](const std::optional<QString>& text, const QString& string) {
        return text && text->contains(string, Qt::CaseInsensitive);
    };
    const QStringList emails = contact.emailAdresses().value_or(QStringList());
    // Each word has to be found, but not in the same field: "ann" and "acme" match a contact named
    // Joanna at Acme Ltd, one through the name and the other through the organisation. A missing
    // name or organisation counts as not containing the word.
    return std::all_of(searched.cbegin(), searched.cend(), [&](const QString& string) {
        return contains(contact.name(), string) || contains(contact.organisation(), string) ||
               std::any_of(emails.cbegin(), emails.cend(),
                           [&](const QString& email) { return email.contains(string, Qt::CaseInsensitive); });
    });
}
