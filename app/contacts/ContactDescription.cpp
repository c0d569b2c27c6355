// What a contact shows and how it is matched and ordered: name lines, the log text,
// search-text and number matching, and the comparisons used by the lists.

#include "contacts/Contact.h"

#include "contacts/contact_settings_keys.h"

#include "QKTelephony/QKTelephonyNumberConverter.h"
#include "core/format.h"
#include "core/user_defaults.h"
#include "foundation/string_extensions.h"

using namespace velmor::settings;

namespace {

const QString kIncludesOrganisationKey = ContactDescriptionIncludesOrganisation;

// Trimmed of blanks and line breaks at both ends; a missing text reads as empty.
QString trimmed(const std::optional<QString>& text)
{
    return text ? text->trimmed() : QString();
}

bool includesOrganisation()
{
    return velmor::UserDefaults::standard().boolForKey(kIncludesOrganisationKey);
}

// Reduces a comparison to -1, 0 or 1, as QString::compare promises no more than the sign: 7 gives
// 1 - 0 = 1, and -3 gives 0 - 1 = -1.
int sign(int order)
{
    return (order > 0) - (order < 0);
}

// A type outside the list gives no text instead of failing, so a contact with an unexpected source
// can still be logged.
std::optional<QString> sourceTypeLogText(std::int32_t sourceType)
{
    switch (sourceType) {
    case ContactSourceUnspecified: return QStringLiteral("unknown source");
    case ContactSourceLDAP: return QStringLiteral("LDAP");
    case ContactSourceAddressBook: return QStringLiteral("macOS contacts");
    case ContactSourceLocalUsers: return QStringLiteral("bonjour");
    case ContactSourceUnknownCaller: return QStringLiteral("unknown caller");
    case ContactSourceUserInput: return QStringLiteral("user input");
    case ContactSourceUnarchived: return QStringLiteral("unarchived");
    default: return std::nullopt;
    }
}

// A dictionary's log text, one "key = value;" line per entry.
QString describe(const Contact::RemoteCallInfos& infos)
{
    QString text = QStringLiteral("{\n");
    for (auto it = infos.cbegin(); it != infos.cend(); ++it) {
        const QString value = it.value() ? it.value()->description() : QStringLiteral("(null)");
        text += velmor::format(u"    %@ = %@;\n", it.key(), value);
    }
    return text + QLatin1Char('}');
}

} // namespace

QString Contact::description() const
{
    // The name line may select a first number; the log text must not change the contact.
    Contact probe(*this);
    QString text = velmor::format(u"{ Contact (%p) ", static_cast<const void*>(this));
    text += probe.descriptionOfContact().value_or(QString());
    const std::optional<QString> logText = sourceTypeLogText(m_sourceType);
    text += velmor::format(u"  ucid = %@  uid = %@  sourceType = %@", m_uniqueClientID, m_uid, logText);
    if (m_dataSource) {
        const QString sourceName = m_dataSource->uniqueName();
        text += velmor::format(u"  dataSource = %@", sourceName);
    }
    text += velmor::format(u"  indexOfSelectedNumber: %lu   indexOfLastCalledNumber: %lu   indexOfSavedLastCalledNumber: %ld\n",
                           m_indexOfSelectedNumber, m_indexOfLastCalledNumber, m_indexOfSavedLastCalledNumber);
    for (const auto& line : m_remoteServices)
        text += line->description() + QStringLiteral(";\n");
    text += describe(m_remoteCallInfos);
    if (!m_photo.isNull())
        text += QStringLiteral("\n(with photo)\n");
    return text + QLatin1Char('}');
}

// Typed-in numbers show the user's own input, ahead of name and organisation. Otherwise the name
// comes first, and the organisation stands in when the name is blank. With the setting on,
// "Reception" and "Clinic" give "Reception (Clinic)". Not const, because asking for the selected
// number may select one.
std::optional<QString> Contact::descriptionOfContact()
{
    const std::shared_ptr<PhoneNumber> number = selectedNumber();
    if (number && number->numberType() == kNumberTypeFromUserInput)
        return m_userInput;
    const QString name = trimmed(m_name);
    const QString organisation = trimmed(m_organisation);
    if (!name.isEmpty()) {
        if (!organisation.isEmpty() && includesOrganisation())
            return velmor::format(u"%@ (%@)", name, organisation);
        return name;
    }
    return organisation;
}

// Follows the same order as descriptionOfContact and appends the number, as in "Reception
// (Clinic): 123". With neither name nor organisation, the number stands alone without a colon.
std::optional<QString> Contact::descriptionOfSelectedNumber()
{
    const std::shared_ptr<PhoneNumber> number = selectedNumber();
    if (number && number->numberType() == kNumberTypeFromUserInput)
        return m_userInput;
    const QString name = trimmed(m_name);
    const QString organisation = trimmed(m_organisation);
    const QString numberString = trimmed(number ? number->number() : std::nullopt);
    if (!name.isEmpty()) {
        if (!organisation.isEmpty() && includesOrganisation())
            return velmor::format(u"%@ (%@): %@", name, organisation, numberString);
        return velmor::format(u"%@: %@", name, numberString);
    }
    if (!organisation.isEmpty())
        return velmor::format(u"%@: %@", organisation, numberString);
    return numberString;
}

// Each line feed becomes one space, so the length stays the same and two breaks in a row leave two
// spaces. A missing text stays missing.
std::optional<QString> Contact::stringWithoutLineBreaks(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString result = *text;
    return result.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// Reads the stored index directly instead of calling selectedNumber, which keeps this method
// const. A contact without numbers is turned away before the index is used.
std::optional<QString> Contact::localizedTypeOfSelectedNumber() const
{
    if (numbersCount() == 0)
        return std::nullopt;
    const std::shared_ptr<PhoneNumber> number = numberAtIndex(m_indexOfSelectedNumber);
    return number ? number->localizedNumberType() : std::nullopt;
}

// ---- Matching

bool Contact::containsString(const std::optional<QString>& text, bool caseInsensitive)
{
    const auto contains = [&](const std::optional<QString>& receiver) {
        return receiver && QKFoundation::containsStringCaseInsensitiveSearch(*receiver, text, caseInsensitive);
    };
    // The raw organisation is searched as well because the description leaves it out when the
    // setting is off. The description adds the typed input and the combined form, so a search
    // across "Reception (Cl" can match.
    return contains(m_name) || contains(descriptionOfContact()) || contains(m_organisation);
}

bool Contact::containsNumberWithSuffix(const std::optional<QString>& text) const
{
    const QString suffix = QKTelephonyNumberConverter::extractNumberFromInputString(text, false);
    // Every string ends with the empty string, so without this test an input with no number in it
    // would match the first number found.
    if (suffix.isEmpty())
        return false;
    for (const auto& line : m_remoteServices) {
        const std::shared_ptr<PhoneNumber>& number = line->telephoneNumber();
        // Both sides pass through the same extraction, so differences in how the numbers are
        // written do not prevent a match.
        if (number && QKTelephonyNumberConverter::extractNumberFromInputString(number->number(), false).endsWith(suffix))
            return true;
    }
    return false;
}

// The first match is returned and also remembered in `m_foundNumber`. A missing suffix leaves the
// remembered number as it was, while an empty one clears it. The suffix is compared as given with
// a digits-only number, so the caller has to pass digits.
std::shared_ptr<PhoneNumber> Contact::findNumberWithSuffix(const std::optional<QString>& suffix)
{
    if (!suffix)
        return nullptr;
    m_foundNumber = nullptr;
    if (suffix->isEmpty())
        return nullptr;
    for (const auto& line : std::as_const(m_remoteServices)) {
        const std::shared_ptr<PhoneNumber>& number = line->telephoneNumber();
        if (number && number->digitsOnlyNumber().endsWith(*suffix)) {
            m_foundNumber = number;
            break;
        }
    }
    return m_foundNumber;
}

// ---- Comparison

int Contact::caseInsensitiveCompare(Contact& other)
{
    return sign(QString::compare(descriptionOfContact().value_or(QString()), other.descriptionOfContact().value_or(QString()),
                                 Qt::CaseInsensitive));
}

// Orders by the shown text, so the result can change with the organisation setting or the selected
// number. A list must not mix this case-sensitive order with that of caseInsensitiveCompare.
int Contact::compare(Contact& other)
{
    return sign(
        QString::compare(descriptionOfContact().value_or(QString()), other.descriptionOfContact().value_or(QString()), Qt::CaseSensitive));
}

// Uses the stored name alone, untrimmed and without the organisation; a missing name sorts like an
// empty one.
int Contact::compareByName(const Contact& other) const
{
    return sign(QString::compare(m_name.value_or(QString()), other.m_name.value_or(QString()), Qt::CaseInsensitive));
}

// Identity rests on the uid. Contacts without one, or with an empty one, are equal to nothing, not
// even to themselves.
bool Contact::isEqualTo(const Contact* other) const
{
    return other && m_uid && !m_uid->isEmpty() && other->m_uid == m_uid;
}

// Compares content and ignores the uid. Both sides need a selected number, so two contacts without
// numbers are not equal. Of the other numbers just the count is compared, not the numbers
// themselves.
bool Contact::isEqualToContact(Contact& other)
{
    if (m_name != other.m_name || m_organisation != other.m_organisation || m_userInput != other.m_userInput)
        return false;
    const std::optional<QString> mine = selectedNumberString();
    const std::optional<QString> theirs = other.selectedNumberString();
    return mine && theirs && *mine == *theirs && numbersCount() == other.numbersCount();
}
