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
    if (!number.isNull() && !number.objectAs<PhoneNumber>())
        return false;
    setTelephoneNumber(number.objectAs<PhoneNumber>());
    setIsDefault(coder.decodeBoolForKey(kIsDefaultKey));
    setConnectionNumber(std::nullopt);
    return true;
}

void RemoteTelephonyService::encodeWithCoder(velmor::KeyedArchiver& coder) const
{
    coder.encodeBool(true, kUsesKeyedCoding);
    coder.encodeString(_serviceID, kServiceIDKey);
    coder.encodeString(_pluginID, kPluginIDKey);
    coder.encodeObject(velmor::ArchiveItem::object(_telephoneNumber.get()), kTelephoneNumberKey);
    coder.encodeBool(_isDefault, kIsDefaultKey);
}

QString RemoteTelephonyService::className() const
{
    return QStringLiteral("RemoteTelephonyService");
}

int RemoteTelephonyService::sortByNumberType(const RemoteTelephonyService& other) const
{
    if (!_telephoneNumber)
        return 1;
    if (!other._telephoneNumber)
        return -1;
    return _telephoneNumber->sortByNumberType(*other._telephoneNumber);
}

QString RemoteTelephonyService::description() const
{
    const QString numberDescription = _telephoneNumber ? _telephoneNumber->description() : QString();
    return velmor::format(u"{ RemoteTelephonyService serviceID: %@  pluginID: %@  connection number: %@  is default: %@  %@ }", _serviceID,
                          _pluginID, _connectionNumber, _isDefault ? u"YES" : u"NO", numberDescription);
}

std::shared_ptr<RemoteTelephonyService> RemoteTelephonyService::copy() const
{
    auto line = std::make_shared<RemoteTelephonyService>();
    line->initWithServiceID(_serviceID, _pluginID, _connectionNumber, _telephoneNumber ? _telephoneNumber->copy() : nullptr, _isDefault);
    return line;
}
