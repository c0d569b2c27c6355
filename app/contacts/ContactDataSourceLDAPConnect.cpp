// The connect thread of the directory source: the server string read, a handle opened
// and configured, the bind made.

#include "contacts/ContactDataSourceLDAP.h"

#include "contacts/contact_search_trace.h"
#include "contacts/LDAPStringEncoding.h"
#include "contacts/QKLDAPConnection2.h"
#include "contacts/contact_settings_keys.h"

#include "core/user_defaults.h"

#include <QUrl>

#include <cmath>
#include <sys/time.h>

using namespace velmor::settings;
using namespace velmor::trace;

namespace {

constexpr int kDefaultPort = 389;

// 2.5 becomes 2 seconds and 500000 microseconds; the default of 10 gives 10 and 0.
timeval timevalFromSeconds(double seconds)
{
    timeval value{};
    value.tv_sec = static_cast<time_t>(seconds);
    value.tv_usec = static_cast<suseconds_t>(std::lround((seconds - std::floor(seconds)) * 1e6));
    return value;
}

// Where the handle goes: an ldap:// or ldaps:// URI as it stands, or host[:port].
struct ServerAddress {
    QByteArray uri;
    QString host;
    int port = kDefaultPort;
};

} // namespace

// Runs on the connect thread and blocks until the bind has answered or timed out. Each failure is
// logged and gives null, which backgroundConnectToLDAPServer() turns into
// connectionNotEstablished(). Only a bound handle is handed back.
std::unique_ptr<QKLDAPConnection2> ContactDataSourceLDAP::backgroundConnectAndBind(const LDAPConnectRequest& request)
{
    const char* const method = "backgroundConnectAndBind";
    const auto always = [this, method] { return QKLog::logSelf(this, method).logAlways(true); };
    const auto traced = [this, method] { return searchTrace(this, method, TraceLDAP); };

    if (!request.server) {
        always().logWithFormat(u"No LDAP server specified.");
        return nullptr;
    }
    const QString& server = *request.server;
    ServerAddress address;
    if (server.startsWith(u"ldap://", Qt::CaseInsensitive) || server.startsWith(u"ldaps://", Qt::CaseInsensitive)) {
        // A URI keeps its scheme: ldaps:// then follows the system's TLS configuration.
        const QUrl url(server);
        if (!url.isValid()) {
            always().logWithFormat(u"Could not interpret %@ as a valid LDAP connection string (not a valid URI).", server);
            return nullptr;
        }
        address.uri = server.toUtf8();
        address.host = url.host();
        address.port = url.port(url.scheme().compare(u"ldaps", Qt::CaseInsensitive) == 0 ? 636 : kDefaultPort);
    } else {
        // "host" is one part and keeps port 389, "host:3890" is two. Three or more are refused,
        // which includes an IPv6 address written bare with its colons.
        const QStringList parts = server.split(u':');
        if (parts.size() > 2) {
            always().logWithFormat(u"Could not interpret %@ as a valid LDAP connection string (too many : characters).", server);
            return nullptr;
        }
        address.host = parts.first();
        if (parts.size() == 2) {
            bool isNumber = false;
            // An empty text is no number either, so "host:" is refused like "host:abc", while
            // "host:70000" fails the range test.
            address.port = parts.at(1).toInt(&isNumber);
            if (!isNumber || address.port < 1 || address.port > 65535) {
                always().logWithFormat(
                    u"Could not interpret %@ as a valid LDAP connection string (the port is not a number from 1 to 65535).", server);
                return nullptr;
            }
        }
        // Encoding keeps a typed host from changing the shape of the URI: "a/b" becomes a%2Fb and
        // stays one host name.
        address.uri = "ldap://" + QUrl::toPercentEncoding(address.host, "-._~") + ':' + QByteArray::number(address.port);
    }

    const QByteArray host = address.host.toUtf8();
    traced().logUsingFormat(u"ldap_open(%s, %d)", host.constData(), address.port);
    LDAP* opened = nullptr;
    // Only prepares the handle; libldap contacts the server with the first operation, so an
    // unreachable host shows up at the bind. LDAPHandle takes the pointer at once, and each
    // failing return below lets it go.
    const int initialized = ldap_initialize(&opened, address.uri.constData());
    LDAPHandle handle(opened);
    traced().logUsingFormat(u"ldap_open(%s, %d) returns connection %p", host.constData(), address.port, static_cast<const void*>(opened));
    if (initialized != LDAP_SUCCESS || !handle) {
        always().logWithFormat(u"LDAP connection to %s:%d failed: %s (%d)", host.constData(), address.port, ldap_err2string(initialized),
                               initialized);
        return nullptr;
    }

    // ---- Options
    velmor::UserDefaults& defaults = velmor::UserDefaults::standard();
    // Stays 0 if the query fails, which differs from 2 and 3 alike, so the version is then set
    // explicitly.
    int version = 0;
    int result = ldap_get_option(handle.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
    if (result == LDAP_OPT_SUCCESS)
        traced().logUsingFormat(u"Current LDAP protocol version: %d", version);
    else
        traced().logUsingFormat(u"Error %d in attempt to determine LDAP protocol version", result);

    // 0 gives 3, 2 and 3 are taken as they are, 1 and negative numbers give 2, and 4 or more gives
    // 3.
    const std::int64_t asked = defaults.integerForKey(LDAPProtocolVersion);
    int wanted = 3; // 0, the handle's own: libldap starts at 2, which current servers refuse
    if (asked != 0 && asked <= 1) {
        wanted = 2;
        always().logWithFormat(u"Setting LDAP protocol version to %d is not supported, using protocol version 2", asked);
    } else if (asked >= 4) {
        always().logWithFormat(u"Setting LDAP protocol version to %d is not supported, using protocol version 3", asked);
    } else if (asked != 0) {
        wanted = static_cast<int>(asked);
    }
    if (wanted != version) {
        traced().logUsingFormat(u"Setting LDAP protocol version to: %d", wanted);
        result = ldap_set_option(handle.get(), LDAP_OPT_PROTOCOL_VERSION, &wanted);
        if (result != LDAP_OPT_SUCCESS)
            traced().logUsingFormat(u"Error %d in attempt to set LDAP protocol version to %d.", result, wanted);
        result = ldap_get_option(handle.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
        if (result == LDAP_OPT_SUCCESS)
            traced().logUsingFormat(u"New LDAP protocol version: %d", version);
        else
            traced().logUsingFormat(u"Error %d in attempt to determine LDAP protocol version", result);
    }

    const std::int64_t encodingSetting = defaults.integerForKey(LDAPStringEncodingKey);
    // The range test comes before the cast, which would otherwise wrap: 4294967297 would turn into
    // encoding 1. Values outside the range become 0, and isAvailable() has the say on that.
    LDAPStringEncoding encoding(encodingSetting > 0 && encodingSetting <= 0xffffffff ? static_cast<unsigned>(encodingSetting) : 0);
    // An unusable encoding does not fail the connect. The number finally chosen travels with the
    // connection and reaches the source in connectionEstablished().
    if (!encoding.isAvailable()) {
        always().logWithFormat(u"LDAP string encoding %d is not available, using UTF-8", encoding.number());
        encoding = LDAPStringEncoding(LDAPStringEncoding::kUTF8);
    }
    const QString encodingName = encoding.localizedName();
    traced().logUsingFormat(u"Using LDAP string encoding %d (%@)", encoding.number(), encodingName);

    if (defaults.boolForKey(LDAPDoNotFollowReferrals)) {
        traced().logUsingFormat(u"Setting LDAP_OPT_REFERRALS to 0");
        // LDAP_OPT_OFF is itself the pointer-typed value to pass, unlike the version above, which
        // is passed by address. Left alone, libldap follows referrals.
        result = ldap_set_option(handle.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
        if (result != LDAP_OPT_SUCCESS)
            traced().logUsingFormat(u"Error %d in attempt to set LDAP_OPT_REFERRALS to 0.", result);
    }

    // Connect and bind never wait for ever on a server that accepts and stays silent.
    const timeval timeout = timevalFromSeconds(request.timeoutSeconds);
    // The first bounds the network connect, the second the wait for the bind's answer. Both must
    // be set before the bind, which is where the connection is opened.
    ldap_set_option(handle.get(), LDAP_OPT_NETWORK_TIMEOUT, &timeout);
    ldap_set_option(handle.get(), LDAP_OPT_TIMEOUT, &timeout);

    // ---- Bind
    const QByteArray user = request.user.value_or(QString()).toUtf8();
    // The bind below reads the user and password buffers through plain pointers, so both arrays
    // have to live until it returns.
    const QByteArray password = request.password ? request.password->toUtf8() : QByteArray();
    // The call line shows stars for any password, an empty pair of quotes for none.
    const QString callLine = QStringLiteral("ldap_simple_bind_s(0x%1, %2, %3)")
                                 .arg(reinterpret_cast<quintptr>(handle.get()), 0, 16)
                                 .arg(QString::fromUtf8(user), request.password ? QStringLiteral("********") : QStringLiteral("\"\""));
    berval credentials{};
    credentials.bv_len = static_cast<ber_len_t>(password.size());
    // No password gives a null pointer with length 0, an empty one a non-null pointer with length
    // 0. berval wants a non-const char*, hence the cast.
    credentials.bv_val = request.password ? const_cast<char*>(password.constData()) : nullptr;
    result = ldap_sasl_bind_s(handle.get(), user.constData(), LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr, nullptr);
    traced().logUsingFormat(u"%@ returns '%s' (%d)", callLine, ldap_err2string(result), result);
    if (result != LDAP_SUCCESS) {
        always().logWithFormat(u"LDAP bind failed: %s (%d)", ldap_err2string(result), result);
        return nullptr; // the handle unbinds as it goes
    }

    auto connection = std::make_unique<QKLDAPConnection2>();
    // The server string is passed on as it was typed, besides the host and port taken from it, so
    // that it can later be compared with the setting as a whole.
    connection->initWithConnection(std::move(handle), address.host, address.port, encoding.number(), server,
                                   request.user.value_or(QString()), request.password);
    return connection;
}
