#pragma once

#include "core/keyed_archive.h"
#include "core/object.h"

#include <QString>

#include <memory>
#include <optional>

// Number types. The values are stored in the call history as they are, so they are part
// of its file format. A number type may also be any other string (a label a contact
// source could not map), which is neither standard nor a fax type.
inline const QString kNumberTypePhone = QStringLiteral("Number type phone");
inline const QString kNumberTypeWork = QStringLiteral("Number type work");
inline const QString kNumberTypeHome = QStringLiteral("Number type home");
inline const QString kNumberTypeMobile = QStringLiteral("Number type mobile");
inline const QString kNumberTypeiPhone = QStringLiteral("Number type iPhone");
inline const QString kNumberTypeMain = QStringLiteral("Number type main");
inline const QString kNumberTypeFax = QStringLiteral("Number type fax");
inline const QString kNumberTypeWorkFax = QStringLiteral("Number type work fax");
inline const QString kNumberTypeHomeFax = QStringLiteral("Number type home fax");
inline const QString kNumberTypePager = QStringLiteral("Number type pager");
inline const QString kNumberTypeOther = QStringLiteral("Number type other");
inline const QString kNumberTypeOtherFax = QStringLiteral("Number type other fax");
// The single number of a contact made from typed text.
inline const QString kNumberTypeFromUserInput = QStringLiteral("Number type from user input");
// Numbers of no known kind: callers without a contact, own lines announced to colleagues.
inline const QString kNumberTypeUnknown = QStringLiteral("Number type unknown");

// One telephone number: the text exactly as a source delivered it (blanks, "+", brackets,
// letters and all) and its number type. Numbers have no equality of their own: wherever
// numbers are compared, their number strings are.
class PhoneNumber : public velmor::Object, public velmor::KeyedCoding {
public:
    PhoneNumber() = default;

    static std::shared_ptr<PhoneNumber> phoneNumberWithNumber(const std::optional<QString>& number, const std::optional<QString>& type);
    // The typed text as the number, of type kNumberTypeFromUserInput.
    static std::shared_ptr<PhoneNumber> phoneNumberWithUserInput(const std::optional<QString>& text);
    // Whether the type is one of home, mobile, iPhone, work, phone and main.
    static bool isStandardNumberType(const std::optional<QString>& type);
    // The archive's decode function: the number of a keyed record, or null when the record
    // holds no "UsesKeyedCoding" (the older sequential form is not read).
    static std::shared_ptr<velmor::Object> decodeFromArchive(velmor::KeyedUnarchiver& coder);

    virtual bool initWithNumber(const std::optional<QString>& number, const std::optional<QString>& type);
    virtual bool initWithCoder(velmor::KeyedUnarchiver& coder);
    void encodeWithCoder(velmor::KeyedArchiver& coder) const override;
    QString className() const override;

    void setNumber(const std::optional<QString>& number) { m_number = number; }
    const std::optional<QString>& number() const { return m_number; }
    // The ASCII digits of the number, in order; every other character dropped.
    QString digitsOnlyNumber() const;
    void setNumberType(const std::optional<QString>& type) { m_numberType = type; }
    const std::optional<QString>& numberType() const { return m_numberType; }
    // The display name of the type: the localized text of a known type, else the type itself.
    std::optional<QString> localizedNumberType() const;
    // Exactly the work, home and other fax types (not the plain fax type).
    bool isFaxNumber() const;
    // -1, 0 or +1: a standard type before any other, else the types' case-insensitive order.
    int sortByNumberType(const PhoneNumber& other) const;
    // "{ PhoneNumber  <number>  <type> }"
    QString description() const override;
    // A new number with the same strings; nothing is shared.
    std::shared_ptr<PhoneNumber> copy() const;

private:
    std::optional<QString> m_number;
    std::optional<QString> m_numberType;
};
