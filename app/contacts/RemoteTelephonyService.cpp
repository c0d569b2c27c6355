/*
 * Ties a PhoneNumber to service and plugin identifiers, and archives, orders, describes and copies
 * that record. Decoding creates an empty line and lets initWithCoder() fill it, while copying goes
 * through initWithServiceID(). The number is an object of its own, so archiving nests it in the
 * line's record, and ordering is left to PhoneNumber once both lines have one.
 */
#include "contacts/RemoteTelephonyService.h"

#include "core/format.h"

namespace {

const QString kUsesKeyedCoding = QStringLiteral("UsesKeyedCoding");
const QString kServiceIDKey = QStringLiteral("RTSServiceID");
const QString kPluginIDKey = QStringLiteral("RTSPluginID");
const QString kTelephoneNumberKey = QStringLiteral("RTSTelephoneNumber");
const QString kIsDefaultKey = QStringLiteral("RTSIsDefault");

} // namespace

std::shared_ptr<velmor::Object> RemoteTelephonyService::decodeFromArchive(velmor::KeyedUnarchiver& coder)
{
    auto line = std::make_shared<RemoteTelephonyService>();
    // A line that initWithCoder() gave up on halfway is dropped here, so callers never see it
    // partly filled.
    return line->initWithCoder(coder) ? line : nullptr;
}

bool RemoteTelephonyService::initWithServiceID(const std::optional<QString>& serviceID, const std::optional<QString>& pluginID,
                                               const std::optional<QString>& connectionNumber, std::shared_ptr<PhoneNumber> telephoneNumber,
                                               bool isDefault)
{
    setServiceID(serviceID);
    setPluginID(pluginID);
    setConnectionNumber(connectionNumber);
    setTelephoneNumber(std::move(telephoneNumber));
    setIsDefault(isDefault);
    return true;
}

bool RemoteTelephonyService::initWithCoder(velmor::KeyedUnarchiver& coder)
{
    if (!coder.containsValueForKey(kUsesKeyedCoding))
        return false;
    setServiceID(coder.decodeStringForKey(kServiceIDKey));
    setPluginID(coder.decodeStringForKey(kPluginIDKey));
    const velmor::ArchivedObject number = coder.decodeObjectForKey(kTelephoneNumberKey);
    // A null entry is accepted and gives a line without a number; an object of another class
    // rejects the whole record. The identifiers are already set by then, so a line that failed to
    // load should not be used.
    if (!number.isNull() && !number.objectAs<PhoneNumber>())
        return false;
    setTelephoneNumber(number.objectAs<PhoneNumber>());
    setIsDefault(coder.decodeBoolForKey(kIsDefaultKey));
    // Cleared explicitly, so that a line initialized a second time does not keep the connection
    // number it had before.
    setConnectionNumber(std::nullopt);
    return true;
}

void RemoteTelephonyService::encodeWithCoder(velmor::KeyedArchiver& coder) const
{
    coder.encodeBool(true, kUsesKeyedCoding);
    coder.encodeString(m_serviceID, kServiceIDKey);
    coder.encodeString(m_pluginID, kPluginIDKey);
    // The connection number is left out of the record on purpose of the format: initWithCoder()
    // resets it on loading.
    coder.encodeObject(velmor::ArchiveItem::object(m_telephoneNumber.get()), kTelephoneNumberKey);
    coder.encodeBool(m_isDefault, kIsDefaultKey);
}

QString RemoteTelephonyService::className() const
{
    return QStringLiteral("RemoteTelephonyService");
}

int RemoteTelephonyService::sortByNumberType(const RemoteTelephonyService& other) const
{
    if (!m_telephoneNumber)
        return 1;
    if (!other.m_telephoneNumber)
        return -1;
    return m_telephoneNumber->sortByNumberType(*other.m_telephoneNumber);
}

QString RemoteTelephonyService::description() const
{
    const QString numberDescription = m_telephoneNumber ? m_telephoneNumber->description() : QString();
    return velmor::format(u"{ RemoteTelephonyService serviceID: %@  pluginID: %@  connection number: %@  is default: %@  %@ }", m_serviceID,
                          m_pluginID, m_connectionNumber, m_isDefault ? u"YES" : u"NO", numberDescription);
}

std::shared_ptr<RemoteTelephonyService> RemoteTelephonyService::copy() const
{
    auto line = std::make_shared<RemoteTelephonyService>();
    // The number is copied as well, because lines hold it by reference: with a shared one,
    // setNumberType() on the copy's number would change this line too.
    line->initWithServiceID(m_serviceID, m_pluginID, m_connectionNumber, m_telephoneNumber ? m_telephoneNumber->copy() : nullptr,
                            m_isDefault);
    return line;
}
