// The desktop contacts source outside the searches: the user's own card and the groups.

#include "contacts/ContactDataSourceAB.h"

#include "contacts/Contact.h"
#include "contacts/contact_search_trace.h"

#include "foundation/QKLog.h"
#include "foundation/string_extensions.h"

#include "system/vcard/vcard_snapshot.h"
#include "system/vcard/vcard_store.h"

#include "core/user_defaults.h"

#include <algorithm>
#include <vector>

#include <pwd.h>
#include <unistd.h>

using namespace velmor::settings;
using namespace velmor::trace;

namespace {

// The user's full name from the password database (the first field of the comment), else
// the login name; empty when neither is known.
QString userName()
{
    // The strings in entry point into this buffer, so it has to live until they are copied into
    // QStrings. A record too large for it makes the call fail, and the name then comes from USER.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives a zero result with found left null, so both are tested.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        // "Ann Lee,Room 4,555" gives "Ann Lee"; ",Room 4" gives an empty name, and the login name
        // is tried next.
        const QString fullName = QString::fromLocal8Bit(found->pw_gecos ? found->pw_gecos : "").section(u',', 0, 0).trimmed();
        if (!fullName.isEmpty())
            return fullName;
        const QString login = QString::fromLocal8Bit(found->pw_name ? found->pw_name : "");
        if (!login.isEmpty())
            return login;
    }
    return qEnvironmentVariable("USER");
}

QString describe(const velmor::VCardStore& store)
{
    return QStringLiteral("<vCard store: %1>").arg(store.folders().join(QStringLiteral(", ")));
}

} // namespace

// On the main thread the book is null until the store's first reading ends, so even a user with a
// configured card gets the improvised contact until then.
std::shared_ptr<Contact> ContactDataSourceAB::myContact()
{
    if (const auto book = macOSAddressBook()) {
        const QString uid = velmor::UserDefaults::standard().stringForKey(AddressBookMyCardUID).value_or(QString()).trimmed();
        if (!uid.isEmpty())
            if (const velmor::VCardPerson* me = book->personWithUid(uid))
                return contactFromAddressBookEntry(*me);
    }
    QString name = userName();
    if (name.isEmpty())
        name = QKFoundation::localizedString(QStringLiteral("unknown user"));
    // Unlike a contact made from a card, this one has no data source and no numbers.
    return Contact::contactWithNameOrganisationNumbersUserInputUidSourceTypeDataSource(
        name, std::nullopt, {}, std::nullopt, QStringLiteral("improvised me"), ContactSourceAddressBook, nullptr);
}

QStringList ContactDataSourceAB::addressBookGroupNames()
{
    const char* const method = "addressBookGroupNames";
    const auto book = macOSAddressBook();
    if (!book)
        return {};
    auto trace = [&] { return QKLog::logClass<ContactDataSourceAB>(method).logAlways(true).forTraceKey(TraceSearchVerbose); };
    trace().logUsingFormat(u"macOS contacts %@ contain %lu groups", describe(*addressBookStore()),
                           static_cast<unsigned long>(book->groups().size()));
    QStringList names;
    for (const velmor::VCardGroup& group : book->groups()) {
        if (!group.name) {
            trace().logUsingFormat(u"Ignoring group with empty name (%@",
                                   QStringLiteral("<group of %1 members>").arg(group.members.size()));
            continue;
        }
        names.append(*group.name);
    }
    // Stable, so names that differ only in case keep the store's order: "work", "Family", "Work"
    // becomes "Family", "work", "Work". Duplicates stay.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

// The name must match exactly, including case, although the list of group names is sorted ignoring
// it.
QList<std::shared_ptr<Contact>> ContactDataSourceAB::contactsFromGroupWithName(const std::optional<QString>& name)
{
    if (!name)
        return {};
    const auto book = macOSAddressBook();
    if (!book)
        return {};
    const auto& groups = book->groups();
    // The name is known to be set here, so a group without one never matches.
    const auto group = std::find_if(groups.cbegin(), groups.cend(), [&](const velmor::VCardGroup& g) { return g.name == name; });
    if (group == groups.cend())
        return {};
    // These point into the snapshot's persons; book keeps them alive until the conversion is done.
    QList<const velmor::VCardPerson*> persons;
    // Members are indexes into the persons of this same snapshot and mean nothing in another.
    for (qsizetype index : group->members)
        persons.append(&book->persons()[index]);
    // The trace setting is read once for the whole group rather than for each person.
    QList<std::shared_ptr<Contact>> members =
        contactsFromPersons(persons, velmor::UserDefaults::standard().stringForKey(TraceNumberTypesForName));
    std::stable_sort(members.begin(), members.end(),
                     [](const std::shared_ptr<Contact>& a, const std::shared_ptr<Contact>& b) { return a->compareByName(*b) < 0; });
    return members;
}
