// What a connection type supports: the flags of its plug-in's QKPluginCapabilities.

#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKVelmorPlugin.h"

using namespace Qt::StringLiterals;

// Looks the flag up in the plug-in's capabilities at every call, with no copy kept here, so the
// answer follows whatever plug-in the connection holds at that moment. The queries below differ
// only in the key they pass; each key is spelled like its method, but nothing ties the two
// together, so renaming a method must leave the string matching the plug-in's key.
bool QKTelephonyConnection::capability(const QString& flag) const
{
    // A connection without a plug-in answers false to every query instead of dereferencing a null
    // pointer.
    if (!m_plugin)
        return false;
    return m_plugin->capabilities().value(flag).boolValue();
}

bool QKTelephonyConnection::usesServer() const
{
    return capability(u"usesServer"_s);
}
bool QKTelephonyConnection::usesPort() const
{
    return capability(u"usesPort"_s);
}
bool QKTelephonyConnection::usesUsername() const
{
    return capability(u"usesUsername"_s);
}
bool QKTelephonyConnection::usesPassword() const
{
    return capability(u"usesPassword"_s);
}
bool QKTelephonyConnection::usesCountryCode() const
{
    return capability(u"usesCountryCode"_s);
}
bool QKTelephonyConnection::usesAreaCode() const
{
    return capability(u"usesAreaCode"_s);
}
bool QKTelephonyConnection::usesPhoneLineNumber() const
{
    return capability(u"usesPhoneLineNumber"_s);
}
bool QKTelephonyConnection::usesExtensionNumber() const
{
    return capability(u"usesExtensionNumber"_s);
}
bool QKTelephonyConnection::usesInternationalDialPrefix() const
{
    return capability(u"usesInternationalDialPrefix"_s);
}
bool QKTelephonyConnection::usesLongDistanceDialPrefix() const
{
    return capability(u"usesLongDistanceDialPrefix"_s);
}
bool QKTelephonyConnection::usesLocalDialPrefix() const
{
    return capability(u"usesLocalDialPrefix"_s);
}
// Describes how the other prefixes are composed, not whether a setting is used, and is independent
// of usesLocalDialPrefix().
bool QKTelephonyConnection::longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix() const
{
    return capability(u"longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix"_s);
}
bool QKTelephonyConnection::hasAdvancedPanel() const
{
    return capability(u"hasAdvancedPanel"_s);
}
bool QKTelephonyConnection::canMonitorLine() const
{
    return capability(u"canMonitorLine"_s);
}
