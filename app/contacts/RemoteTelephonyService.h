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

    const std::optional<QString>& serviceID() const { return m_serviceID; }
    void setServiceID(const std::optional<QString>& serviceID) { m_serviceID = serviceID; }
    const std::optional<QString>& pluginID() const { return m_pluginID; }
    void setPluginID(const std::optional<QString>& pluginID) { m_pluginID = pluginID; }
    const std::shared_ptr<PhoneNumber>& telephoneNumber() const { return m_telephoneNumber; }
    void setTelephoneNumber(std::shared_ptr<PhoneNumber> telephoneNumber) { m_telephoneNumber = std::move(telephoneNumber); }
    const std::optional<QString>& connectionNumber() const { return m_connectionNumber; }
    void setConnectionNumber(const std::optional<QString>& connectionNumber) { m_connectionNumber = connectionNumber; }
    bool isDefault() const { return m_isDefault; }
    void setIsDefault(bool isDefault) { m_isDefault = isDefault; }

    // A new line with copies of the identifiers and of the number.
    std::shared_ptr<RemoteTelephonyService> copy() const;

private:
    std::optional<QString> m_serviceID;
    std::optional<QString> m_pluginID;
    std::shared_ptr<PhoneNumber> m_telephoneNumber;
    std::optional<QString> m_connectionNumber;
    bool m_isDefault = false;
};
