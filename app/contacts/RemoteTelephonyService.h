#pragma once

#include "contacts/PhoneNumber.h"

#include "core/keyed_archive.h"
#include "core/object.h"

#include <QString>

#include <memory>
#include <optional>

// A line record: one number and what ties it to a telephony service. A contact keeps
// each of its numbers as a line without identifiers; Local Users fills them in for the
// lines of the own user and of colleagues. The line holds its number by reference, so a
// change of the number's type is seen by every holder of that number.
class RemoteTelephonyService : public velmor::Object, public velmor::KeyedCoding {
public:
    RemoteTelephonyService() = default;

    // The archive's decode function: the line of a keyed record, or null when the record
    // holds no "UsesKeyedCoding" or its number is no PhoneNumber record.
    static std::shared_ptr<velmor::Object> decodeFromArchive(velmor::KeyedUnarchiver& coder);

    virtual bool initWithServiceID(const std::optional<QString>& serviceID, const std::optional<QString>& pluginID,
                                   const std::optional<QString>& connectionNumber, std::shared_ptr<PhoneNumber> telephoneNumber,
                                   bool isDefault);
    // A line read from an archive has no connection number: that is never stored.
    virtual bool initWithCoder(velmor::KeyedUnarchiver& coder);
    void encodeWithCoder(velmor::KeyedArchiver& coder) const override;
    QString className() const override;

    // -1, 0 or +1: a line without a number after any other, else the numbers' order by type.
    int sortByNumberType(const RemoteTelephonyService& other) const;
    QString description() const override;

    const std::optional<QString>& serviceID() const { return _serviceID; }
    void setServiceID(const std::optional<QString>& serviceID) { _serviceID = serviceID; }
    const std::optional<QString>& pluginID() const { return _pluginID; }
    void setPluginID(const std::optional<QString>& pluginID) { _pluginID = pluginID; }
    const std::shared_ptr<PhoneNumber>& telephoneNumber() const { return _telephoneNumber; }
    void setTelephoneNumber(std::shared_ptr<PhoneNumber> telephoneNumber) { _telephoneNumber = std::move(telephoneNumber); }
    const std::optional<QString>& connectionNumber() const { return _connectionNumber; }
    void setConnectionNumber(const std::optional<QString>& connectionNumber) { _connectionNumber = connectionNumber; }
    bool isDefault() const { return _isDefault; }
    void setIsDefault(bool isDefault) { _isDefault = isDefault; }

    // A new line with copies of the identifiers and of the number.
    std::shared_ptr<RemoteTelephonyService> copy() const;

private:
    std::optional<QString> _serviceID;
    std::optional<QString> _pluginID;
    std::shared_ptr<PhoneNumber> _telephoneNumber;
    std::optional<QString> _connectionNumber;
    bool _isDefault = false;
};
