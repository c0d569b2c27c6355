// Names and values of the number formats.
#include "QKTelephony/QKTelephonyNumberConverter.h"

#include <QStringView>

#include <array>

namespace {

// One constant table pairs each format with its full name and serves the lookups in both
// directions. Value lookups go through entryFor, name lookups scan the table directly, and both
// fall back to a fixed answer when nothing matches. The names view string literals, which live as
// long as the program, so entries and their text can be handed out without copying.
struct FormatName {
    QKTelephonyNumberFormat format;
    QStringView name;
};

// The fourteen defined formats, in the order of their values.
constexpr std::array<FormatName, 14> kFormatNames{{
    {QKTelephonyNumberFormat_Unspecified, u"QKTelephonyNumberFormat_Unspecified"},
    {QKTelephonyNumberFormat_NoNumber, u"QKTelephonyNumberFormat_NoNumber"},
    {QKTelephonyNumberFormat_Unknown, u"QKTelephonyNumberFormat_Unknown"},
    {QKTelephonyNumberFormat_International, u"QKTelephonyNumberFormat_International"},
    {QKTelephonyNumberFormat_PhoneBook, u"QKTelephonyNumberFormat_PhoneBook"},
    {QKTelephonyNumberFormat_Dialable, u"QKTelephonyNumberFormat_Dialable"},
    {QKTelephonyNumberFormat_Dialable_External, u"QKTelephonyNumberFormat_Dialable_External"},
    {QKTelephonyNumberFormat_Dialable_LongDistance, u"QKTelephonyNumberFormat_Dialable_LongDistance"},
    {QKTelephonyNumberFormat_Dialable_International, u"QKTelephonyNumberFormat_Dialable_International"},
    {QKTelephonyNumberFormat_InternalExtension, u"QKTelephonyNumberFormat_InternalExtension"},
    {QKTelephonyNumberFormat_LocalPhoneBook, u"QKTelephonyNumberFormat_LocalPhoneBook"},
    {QKTelephonyNumberFormat_PhoneBookWithInternalExtensionsAsDialable,
     u"QKTelephonyNumberFormat_PhoneBookWithInternalExtensionsAsDialable"},
    {QKTelephonyNumberFormat_NoPrefixes, u"QKTelephonyNumberFormat_NoPrefixes"},
    {QKTelephonyNumberFormat_NoPrefixes_International, u"QKTelephonyNumberFormat_NoPrefixes_International"},
}};

// The 64-bit parameter keeps large integers from being narrowed into a defined format: 4294967306
// would become 10, International, in 32 bits. Gaps between the values, such as 3 or 16, give null.
const FormatName* entryFor(std::int64_t value)
{
    for (const FormatName& entry : kFormatNames) {
        if (entry.format == value)
            return &entry;
    }
    return nullptr;
}

} // namespace

QString QKTelephonyNumberConverter::descriptionOfNumberFormat(QKTelephonyNumberFormat format)
{
    // The returned string refers to the literal's memory instead of copying it, which holds only
    // while the table's names stay literals.
    if (const FormatName* entry = entryFor(format))
        return QString::fromRawData(entry->name.data(), entry->name.size());
    return QStringLiteral("QKTelephonyNumberFormat_ILLEGAL");
}

QKTelephonyNumberFormat QKTelephonyNumberConverter::numberFormatForDescription(const std::optional<QString>& description)
{
    if (description) {
        for (const FormatName& entry : kFormatNames) {
            // The whole name must match, including case and the "QKTelephonyNumberFormat_" part;
            // "Dialable" alone gives Unknown.
            if (entry.name == *description)
                return entry.format;
        }
    }
    return QKTelephonyNumberFormat_Unknown;
}

QKTelephonyNumberFormat QKTelephonyNumberConverter::numberFormatForIntegerValue(std::int64_t value)
{
    // 0 is a defined value and stays Unspecified, which the format guess relies on to skip an
    // unset preference.
    if (const FormatName* entry = entryFor(value))
        return entry->format;
    return QKTelephonyNumberFormat_Unknown;
}
