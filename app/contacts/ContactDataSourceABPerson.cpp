// A person of the desktop contacts store as a contact: the composed name, the numbers with
// their types from the store's labels, e-mail addresses, nickname, maiden name, picture.

#include "contacts/ContactDataSourceAB.h"

#include "contacts/Contact.h"
#include "contacts/PhoneNumber.h"
#include "contacts/RemoteTelephonyService.h"
#include "contacts/trace_keys.h"

#include "foundation/QKLog.h"

#include "system/vcard/vcard_person.h"

#include "core/user_defaults.h"

#include <QHash>

#include <algorithm>

using namespace velmor::trace;

namespace {

// The store's telephone labels and the number types they stand for. A label that is not
// here becomes the number type itself. Labels compare as exact strings.
const QHash<QString, QString>& numberTypeForLabel()
{
    static const QHash<QString, QString> table = {
        {velmor::kABPhoneProperty, kNumberTypePhone},
        {velmor::kABPhoneWorkLabel, kNumberTypeWork},
        {velmor::kABPhoneHomeLabel, kNumberTypeHome},
        {velmor::kABPhoneMobileLabel, kNumberTypeMobile},
        {velmor::kABPhoneiPhoneLabel, kNumberTypeiPhone},
        {velmor::kABPhoneMainLabel, kNumberTypeMain},
        {velmor::kABPhoneHomeFAXLabel, kNumberTypeHomeFax},
        {velmor::kABPhoneWorkFAXLabel, kNumberTypeWorkFax},
        {velmor::kABPhonePagerLabel, kNumberTypePager},
        {velmor::kABOtherLabel, kNumberTypeOther},
        {QStringLiteral("_$!<OtherFAX>!$_"), kNumberTypeOtherFax},
        {QStringLiteral("_$!<EX-BusinessPhone>!$_"), kNumberTypeWork},
        {QStringLiteral("_$!<EX-BusinessPhone2>!$_"), kNumberTypeWork},
        {QStringLiteral("_$!<EX-CompanyMainPhone>!$_"), kNumberTypeWork},
        {QStringLiteral("_$!<EX-HomePhone>!$_"), kNumberTypeHome},
        {QStringLiteral("_$!<EX-HomePhone2>!$_"), kNumberTypeHome},
        {QStringLiteral("_$!<EX-MobilePhone>!$_"), kNumberTypeMobile},
        {QStringLiteral("_$!<EX-BusinessFax>!$_"), kNumberTypeWorkFax},
    };
    return table;
}

// Whether `number` merges into the line holding `existing` (same string), as
// Contact::addNumber() merges them; the existing line may take the new number's type.
bool mergesInto(const std::shared_ptr<PhoneNumber>& existing, const std::shared_ptr<PhoneNumber>& number)
{
    if (existing->numberType() && number->numberType() && *existing->numberType() == *number->numberType())
        return true;
    if (number->numberType() == kNumberTypeUnknown)
        return true;
    if (existing->numberType() == kNumberTypeUnknown) {
        existing->setNumberType(number->numberType());
        return true;
    }
    return false;
}

// The numbers merged as Contact::addNumber() merges them one by one, in one pass: a card
// may hold many thousands of numbers, and merging each into all the numbers before it
// would take time in their square. A card of a few numbers, the usual one, is merged by
// looking at them all, which spares the index.
QList<std::shared_ptr<PhoneNumber>> mergedNumbers(const QList<std::shared_ptr<PhoneNumber>>& numbers)
{
    constexpr qsizetype kIndexedFrom = 16;
    QList<std::shared_ptr<PhoneNumber>> merged;
    merged.reserve(numbers.size());
    if (numbers.size() < kIndexedFrom) {
        for (const std::shared_ptr<PhoneNumber>& number : numbers) {
            if (!number)
                continue;
            const bool same = number->number() && std::any_of(merged.cbegin(), merged.cend(), [&](const auto& existing) {
                                  return existing->number() == number->number() && mergesInto(existing, number);
                              });
            if (!same)
                merged.append(number);
        }
        return merged;
    }
    QHash<QString, QList<qsizetype>> byNumber; // the merged numbers of each number string, in order
    for (const std::shared_ptr<PhoneNumber>& number : numbers) {
        if (!number)
            continue;
        QList<qsizetype>* same = number->number() ? &byNumber[*number->number()] : nullptr;
        if (same && std::any_of(same->cbegin(), same->cend(), [&](qsizetype index) { return mergesInto(merged[index], number); }))
            continue;
        if (same)
            same->append(merged.size());
        merged.append(number);
    }
    return merged;
}

// The merged numbers as lines; without the fax numbers when `withoutFax`, which is what
// Contact::removeFaxNumbers() leaves of them.
QList<std::shared_ptr<RemoteTelephonyService>> linesOf(const QList<std::shared_ptr<PhoneNumber>>& numbers, bool withoutFax)
{
    QList<std::shared_ptr<RemoteTelephonyService>> lines;
    lines.reserve(numbers.size());
    for (const std::shared_ptr<PhoneNumber>& number : mergedNumbers(numbers)) {
        if (withoutFax && number->isFaxNumber())
            continue;
        auto line = std::make_shared<RemoteTelephonyService>();
        line->initWithServiceID(std::nullopt, std::nullopt, std::nullopt, number, false);
        lines.append(std::move(line));
    }
    return lines;
}

} // namespace

std::shared_ptr<Contact> ContactDataSourceAB::contactFromAddressBookEntry(const velmor::VCardPerson& person)
{
    return contactFromPerson(person, velmor::UserDefaults::standard().stringForKey(TraceNumberTypesForName), false);
}

QList<std::shared_ptr<Contact>> ContactDataSourceAB::contactsFromPersons(const QList<const velmor::VCardPerson*>& persons,
                                                                         const std::optional<QString>& traceName)
{
    QList<std::shared_ptr<Contact>> contacts;
    contacts.reserve(persons.size());
    for (const velmor::VCardPerson* person : persons)
        contacts.append(contactFromPerson(*person, traceName, false));
    return contacts;
}

std::shared_ptr<Contact> ContactDataSourceAB::contactFromPerson(const velmor::VCardPerson& person, const std::optional<QString>& traceName,
                                                                bool withoutFax)
{
    const char* const method = "contactFromAddressBookEntry";
    const QString title = person.title.trimmed();
    const QString firstName = person.firstName.trimmed();
    const QString middleName = person.middleName.trimmed();
    const QString lastName = person.lastName.trimmed();
    const QString suffix = person.suffix.trimmed();
    // Composed in place: a search converts thousands of persons.
    QString fullName;
    fullName.reserve(title.size() + firstName.size() + middleName.size() + lastName.size() + suffix.size() + 4);
    for (const QString* part : {&title, &firstName, &middleName, &lastName, &suffix}) {
        if (part->isEmpty())
            continue;
        if (!fullName.isEmpty())
            fullName += u' ';
        fullName += *part;
    }
    QKLog::traceSelf(this, method, TraceAddressBook)
        .logUsingFormat(u"title=%@, firstName=%@, middleName=%@, lastName=%@, suffix=%@, --> fullName=%@", title, firstName, middleName,
                        lastName, suffix, fullName);

    std::optional<QString> organisation;
    if (person.organization)
        organisation = person.organization->trimmed();

    QList<std::shared_ptr<PhoneNumber>> numbers;
    numbers.reserve(person.phones.size());
    const QHash<QString, QString>& table = numberTypeForLabel();
    for (const velmor::VCardPhone& phone : person.phones) {
        const auto known = table.constFind(phone.label);
        const QString type = known == table.cend() ? phone.label : *known;
        if (known == table.cend())
            QKLog::traceSelf(this, method, TraceNonStandardNumberTypes)
                .logUsingFormat(u"non standard phone number type '%@' (contact %@ %@ %@)", phone.label, person.firstName, person.lastName,
                                person.organization.value_or(QString()));
        if (traceName && *traceName == lastName)
            QKLog::logSelf(this, method)
                .logAlways(true)
                .logWithFormat(u"TraceNumberTypesForName: Contact %@ %@, macOS contacts label '%@', phone number type '%@'", fullName,
                               organisation.value_or(QString()), phone.label, type);
        numbers.append(PhoneNumber::phoneNumberWithNumber(phone.value, type));
    }

    auto contact = Contact::contactWithNameOrganisationNumbersUserInputUidSourceTypeDataSource(
        fullName, organisation, {}, std::nullopt, person.uid, ContactSourceAddressBook, shared_from_this());
    contact->setRemoteServices(linesOf(numbers, withoutFax));
    if (!person.emails.isEmpty())
        contact->setEmailAdresses(person.emails);
    contact->setNickname(person.nickname);
    contact->setBirthname(person.maidenName);
    if (!person.imageData.isEmpty())
        contact->setPhotoData(person.imageData);
    return contact;
}
