/*
 * Keeps a telephone number and its type as optional texts, builds them from parts, typed text or a
 * keyed archive, and derives digits, display name, fax test, sort order and description from them.
 * The factories and the decoder create an empty object first and then run an init method that goes
 * through the setters. The type strings serve both as archived values and as keys into the table
 * of display texts, so changing one affects stored records as well as lookups.
 */
#include "contacts/PhoneNumber.h"

#include "QKTelephony/QKTelephonyTraceKeys.h"

#include "core/bundle.h"
#include "core/format.h"
#include "foundation/QKLog.h"

#include <QHash>
#include <QSet>

using namespace velmor::trace;

namespace {

const QString kUsesKeyedCoding = QStringLiteral("UsesKeyedCoding");
const QString kNumberKey = QStringLiteral("PNNumber");
const QString kTypeKey = QStringLiteral("PNType");

struct TypeText {
    QString localizationKey;
    QString englishText;
};

const QHash<QString, TypeText>& typeTexts()
{
    // Built once, on the first call, and only read afterwards. The keys are the stored type
    // strings; each entry pairs a key for the bundle's translations with the English text.
    static const QHash<QString, TypeText> texts = {
        {kNumberTypePhone, {QStringLiteral("Number type: phone"), QStringLiteral("phone")}},
        {kNumberTypeWork, {QStringLiteral("Number type: work phone"), QStringLiteral("work phone")}},
        {kNumberTypeHome, {QStringLiteral("Number type: home phone"), QStringLiteral("home phone")}},
        {kNumberTypeMobile, {QStringLiteral("Number type: mobile phone"), QStringLiteral("mobile phone")}},
        {kNumberTypeiPhone, {QStringLiteral("Number type: iPhone"), QStringLiteral("iPhone")}},
        {kNumberTypeMain, {QStringLiteral("Number type: main phone"), QStringLiteral("main phone")}},
        {kNumberTypeFax, {QStringLiteral("Number type: fax"), QStringLiteral("fax")}},
        {kNumberTypeWorkFax, {QStringLiteral("Number type: work fax"), QStringLiteral("work fax")}},
        {kNumberTypeHomeFax, {QStringLiteral("Number type: home fax"), QStringLiteral("home fax")}},
        {kNumberTypePager, {QStringLiteral("Number type: pager"), QStringLiteral("pager")}},
        {kNumberTypeOther, {QStringLiteral("Number type: other number"), QStringLiteral("other number")}},
        {kNumberTypeOtherFax, {QStringLiteral("Number type: other fax"), QStringLiteral("other fax")}},
        {kNumberTypeFromUserInput, {QStringLiteral("Number type: input"), QStringLiteral("input")}},
        {kNumberTypeUnknown, {QStringLiteral("Number type: unknown"), QStringLiteral("unknown")}},
    };
    return texts;
}

} // namespace

std::shared_ptr<PhoneNumber> PhoneNumber::phoneNumberWithNumber(const std::optional<QString>& number, const std::optional<QString>& type)
{
    auto phoneNumber = std::make_shared<PhoneNumber>();
    phoneNumber->initWithNumber(number, type);
    return phoneNumber;
}

std::shared_ptr<PhoneNumber> PhoneNumber::phoneNumberWithUserInput(const std::optional<QString>& text)
{
    // The text is kept untouched, blanks and letters included; only the type marks it as typed.
    auto phoneNumber = phoneNumberWithNumber(text, kNumberTypeFromUserInput);
    QKLog::logClass<PhoneNumber>("phoneNumberWithUserInput:")
        .logAlways(true)
        .forTraceKeyThreshold(TraceNumberConversion, 1)
        .logUsingFormat(QStringLiteral("%@->%@"), text, phoneNumber);
    return phoneNumber;
}

bool PhoneNumber::isStandardNumberType(const std::optional<QString>& type)
{
    static const QSet<QString> standard = {kNumberTypeHome, kNumberTypeMobile, kNumberTypeiPhone,
                                           kNumberTypeWork, kNumberTypePhone,  kNumberTypeMain};
    // An absent type is not standard, and neither is a fax, pager or unknown type. The match is
    // exact, including letter case.
    return type && standard.contains(*type);
}

std::shared_ptr<velmor::Object> PhoneNumber::decodeFromArchive(velmor::KeyedUnarchiver& coder)
{
    auto phoneNumber = std::make_shared<PhoneNumber>();
    // The object is handed out only when initWithCoder() accepts the record; otherwise it is
    // released here and the caller gets null.
    return phoneNumber->initWithCoder(coder) ? phoneNumber : nullptr;
}

bool PhoneNumber::initWithNumber(const std::optional<QString>& number, const std::optional<QString>& type)
{
    setNumber(number);
    setNumberType(type);
    return true;
}

bool PhoneNumber::initWithCoder(velmor::KeyedUnarchiver& coder)
{
    // The marker is checked before anything is set, so a refused record leaves the object's fields
    // as they were.
    if (!coder.containsValueForKey(kUsesKeyedCoding))
        return false;
    setNumber(coder.decodeStringForKey(kNumberKey));
    setNumberType(coder.decodeStringForKey(kTypeKey));
    return true;
}

void PhoneNumber::encodeWithCoder(velmor::KeyedArchiver& coder) const
{
    // initWithCoder() refuses a record without this marker, so it has to be written along with the
    // fields.
    coder.encodeBool(true, kUsesKeyedCoding);
    // An absent number or type is written as an empty string, so the record does not tell absent
    // from empty.
    coder.encodeString(m_number.value_or(QString()), kNumberKey);
    coder.encodeString(m_numberType.value_or(QString()), kTypeKey);
}

QString PhoneNumber::className() const
{
    return QStringLiteral("PhoneNumber");
}

QString PhoneNumber::digitsOnlyNumber() const
{
    QString digits;
    if (!m_number)
        return digits;
    for (const QChar c : *m_number) {
        // The explicit range admits ASCII digits only, where QChar::isDigit() would also accept
        // digits of other scripts. For example, "+49 (30) 12a" gives "493012"; the plus sign is
        // lost too.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    return digits;
}

std::optional<QString> PhoneNumber::localizedNumberType() const
{
    if (!m_numberType)
        return std::nullopt;
    const auto it = typeTexts().constFind(*m_numberType);
    // A label that is not in the table is shown as it stands, without translation.
    if (it == typeTexts().cend())
        return m_numberType;
    return velmor::Bundle::mainBundle()->localizedStringForKey(it->localizationKey, it->englishText);
}

bool PhoneNumber::isFaxNumber() const
{
    // An optional without a value equals none of these strings, so a number without a type is not
    // a fax number.
    return m_numberType == kNumberTypeWorkFax || m_numberType == kNumberTypeHomeFax || m_numberType == kNumberTypeOtherFax;
}

int PhoneNumber::sortByNumberType(const PhoneNumber& other) const
{
    const bool mine = isStandardNumberType(m_numberType);
    const bool theirs = isStandardNumberType(other.m_numberType);
    // A difference in standing decides alone: work against fax gives -1, fax against work gives 1,
    // whatever the texts say.
    if (mine != theirs)
        return mine ? -1 : 1;
    // Within the same group the stored type strings are compared, not their localized names, so
    // the order does not change with the language. An absent type counts as empty text and comes
    // before other non-standard types.
    const int order = QString::compare(m_numberType.value_or(QString()), other.m_numberType.value_or(QString()), Qt::CaseInsensitive);
    // QString::compare() promises only the sign of its result, so it is reduced to -1, 0 or 1: an
    // order of 7 becomes 1 - 0 = 1.
    return (order > 0) - (order < 0);
}

QString PhoneNumber::description() const
{
    return velmor::format(u"{ PhoneNumber  %@  %@ }", m_number, m_numberType);
}

std::shared_ptr<PhoneNumber> PhoneNumber::copy() const
{
    return phoneNumberWithNumber(m_number, m_numberType);
}
