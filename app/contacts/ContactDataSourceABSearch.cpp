// The desktop contacts source's searches: the substring search of typed input, the walk
// over all people for a caller's number, the matcher the cache uses, and the two
// background searches that run them on search threads.

#include "contacts/ContactDataSourceAB.h"

#include "contacts/AddressBookSearchText.h"
#include "contacts/case_insensitive_text.h"
#include "contacts/Contact.h"
#include "contacts/ContactSearchController.h"
#include "contacts/contact_search_trace.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "system/vcard/vcard_snapshot.h"
#include "system/vcard/vcard_store.h"

#include "core/main_thread.h"
#include "core/user_defaults.h"

#include <algorithm>

using namespace velmor::trace;

namespace {

// Only strings to search for make the store be read.
bool hasSearchString(const QStringList& strings)
{
    return std::any_of(strings.cbegin(), strings.cend(), [](const QString& s) { return !s.isEmpty(); });
}

std::optional<QString> traceNumberTypesForName()
{
    return velmor::UserDefaults::standard().stringForKey(TraceNumberTypesForName);
}

} // namespace

QList<std::shared_ptr<Contact>> ContactDataSourceAB::contactsForPersonsMatchingStrings(const QStringList& strings)
{
    traceSearchStrings(this, "contactsForPersonsMatchingStrings", strings);
    if (!hasSearchString(strings))
        return {};
    return contactsMatchingStrings(strings, macOSAddressBook(), false);
}

QList<std::shared_ptr<Contact>> ContactDataSourceAB::contactsMatchingStrings(const QStringList& strings,
                                                                             const std::shared_ptr<const velmor::VCardSnapshot>& book,
                                                                             bool withoutFax)
{
    const char* const method = "contactsForPersonsMatchingStrings";
    QStringList elements;
    for (const QString& string : strings)
        if (!string.isEmpty())
            elements.append(string);
    if (elements.isEmpty() || !book)
        return {};

    const std::shared_ptr<const AddressBookSearchText> text = searchTextOf(book);
    QList<const velmor::VCardPerson*> found;
    {
        const std::lock_guard lock(addressBookQueryLock());
        const QList<velmor::VCardPerson>& persons = book->persons();
        // Each string narrows the persons still in the running; the folded text, once made,
        // answers for the plain ones at once.
        std::vector<char> matching(static_cast<std::size_t>(persons.size()), 1);
        for (const QString& string : std::as_const(elements)) {
            const bool scan = text && AddressBookSearchText::canSearch(string);
            const std::vector<char> inText = scan ? text->personsContaining(string) : std::vector<char>();
            for (qsizetype i = 0; i < persons.size(); ++i) {
                char& still = matching[static_cast<std::size_t>(i)];
                if (still)
                    still = scan && text->holds(i) ? inText[static_cast<std::size_t>(i)]
                                                   : AddressBookSearchText::personContains(persons.at(i), string);
            }
        }
        for (qsizetype i = 0; i < persons.size(); ++i)
            if (matching[static_cast<std::size_t>(i)])
                found.append(&persons.at(i));
    }

    // A person has numbers exactly when its card has a telephone entry; without its fax
    // numbers (`withoutFax`) its contact may have none left and is still kept.
    const QList<std::shared_ptr<Contact>> converted =
        withoutFax ? foundContactsOf(found, book) : contactsFromPersons(found, traceNumberTypesForName());
    QList<std::shared_ptr<Contact>> kept;
    kept.reserve(converted.size());
    for (qsizetype i = 0; i < converted.size(); ++i)
        if (!found.at(i)->phones.isEmpty())
            kept.append(converted.at(i));
    const auto dropped = static_cast<unsigned long>(found.size() - kept.size());
    if (dropped > 0)
        searchTrace(this, method, TraceSearchVerbose)
            .logUsingFormat(u"Found %lu contacts, discarded %lu of them because they do not have a phone number",
                            static_cast<unsigned long>(found.size()), dropped);
    return kept;
}

std::shared_ptr<const AddressBookSearchText> ContactDataSourceAB::searchTextOf(const std::shared_ptr<const velmor::VCardSnapshot>& book)
{
    const std::lock_guard lock(m_searchTextMutex);
    return m_searchText && m_searchTextSnapshot.lock() == book ? m_searchText : nullptr;
}

void ContactDataSourceAB::prepareSearchTextOf(const std::shared_ptr<const velmor::VCardSnapshot>& book)
{
    if (!book)
        return;
    std::shared_ptr<const AddressBookSearchText> earlier;
    {
        const std::lock_guard lock(m_searchTextMutex);
        // Made, or being made: the preparation and a typed search may both come here for
        // the same snapshot, and one text is enough.
        if (m_searchTextSnapshot.lock() == book)
            return;
        // The text of the reading this one took files over from gives the persons taken
        // over; any other goes before the new one is made.
        if (m_searchText && m_searchTextSerial == book->previousSerial())
            earlier = m_searchText;
        m_searchText.reset();
        m_searchTextSnapshot = book;
        m_searchTextSerial = book->serial();
    }
    auto text = std::make_shared<const AddressBookSearchText>(book->persons(), earlier.get(), book->previousIndexes());
    earlier.reset();
    const std::lock_guard lock(m_searchTextMutex);
    // A newer snapshot may have been taken on meanwhile.
    if (m_searchTextSnapshot.lock() == book)
        m_searchText = std::move(text);
}

void ContactDataSourceAB::prepareSearchesOf(const std::shared_ptr<velmor::VCardStore>& store,
                                            const std::weak_ptr<ContactSearchController>& owner)
{
    const std::shared_ptr<const velmor::VCardSnapshot> book = store->snapshot();
    // A newer reading is prepared in its turn.
    if (!book || !book->opened() || !isCurrentSnapshot(store, book))
        return;
    {
        const std::lock_guard lock(m_preparedMutex);
        if (m_prepared.snapshot.lock() == book && m_prepared.controller.lock() == owner.lock())
            return;
        m_prepared = {book, owner};
    }
    prepareSearchTextOf(book);
    QList<const velmor::VCardPerson*> withNumbers;
    for (const velmor::VCardPerson& person : book->persons())
        if (!person.phones.isEmpty())
            withNumbers.append(&person);
    // Converted a slice at a time: a search of the same reading meanwhile waits for one
    // slice only, and finds the persons converted so far.
    constexpr qsizetype kSlice = 512;
    QList<std::shared_ptr<Contact>> contacts;
    contacts.reserve(withNumbers.size());
    for (qsizetype from = 0; from < withNumbers.size(); from += kSlice) {
        contacts.append(foundContactsOf(withNumbers.mid(from, kSlice), book));
        if (!isCurrentSnapshot(store, book))
            return;
    }
    velmor::performOnMainThread(
        [self = shared_from_this(), store, book, owner, contacts = std::move(contacts)]() mutable {
            const std::shared_ptr<ContactSearchController> asked = owner.lock();
            if (asked && asked == self->controller() && isCurrentSnapshot(store, book))
                asked->keepContactsPreparedBy(self.get(), std::move(contacts));
        },
        false);
}

QList<std::shared_ptr<Contact>> ContactDataSourceAB::foundContactsOf(const QList<const velmor::VCardPerson*>& persons,
                                                                     const std::shared_ptr<const velmor::VCardSnapshot>& book)
{
    const std::lock_guard lock(m_foundContactsMutex);
    FoundContacts& memo = m_foundContacts;
    if (memo.snapshot.lock() != book) {
        // The contacts of the persons a new reading took over unchanged stay the same: one
        // changed card in a large store costs one conversion, not one for every person.
        std::vector<std::weak_ptr<Contact>> byPerson(static_cast<std::size_t>(book->persons().size()));
        if (memo.serial != 0 && memo.serial == book->previousSerial()) {
            const std::vector<qsizetype>& previous = book->previousIndexes();
            for (std::size_t i = 0; i < byPerson.size(); ++i)
                if (previous[i] >= 0 && static_cast<std::size_t>(previous[i]) < memo.byPerson.size())
                    byPerson[i] = std::move(memo.byPerson[static_cast<std::size_t>(previous[i])]);
        }
        memo.snapshot = book;
        memo.serial = book->serial();
        memo.byPerson = std::move(byPerson);
    }
    const std::optional<QString> traceName = traceNumberTypesForName();
    const velmor::VCardPerson* const firstPerson = book->persons().constData();
    QList<std::shared_ptr<Contact>> contacts;
    contacts.reserve(persons.size());
    for (const velmor::VCardPerson* person : persons) {
        std::weak_ptr<Contact>& slot = memo.byPerson[static_cast<std::size_t>(person - firstPerson)];
        std::shared_ptr<Contact> contact = slot.lock();
        if (!contact) {
            contact = contactFromPerson(*person, traceName, true);
            slot = contact;
        }
        contacts.append(std::move(contact));
    }
    return contacts;
}

QList<std::shared_ptr<Contact>> ContactDataSourceAB::allContacts()
{
    const auto book = macOSAddressBook();
    if (!book)
        return {};
    QList<const velmor::VCardPerson*> persons;
    persons.reserve(book->persons().size());
    for (const velmor::VCardPerson& person : book->persons())
        persons.append(&person);
    const std::lock_guard lock(addressBookQueryLock());
    return contactsFromPersons(persons, traceNumberTypesForName());
}

QList<std::shared_ptr<Contact>> ContactDataSourceAB::contactsWithNumberSuffix(const QString& suffix)
{
    return contactsWithNumberSuffixIn(suffix, macOSAddressBook());
}

QList<std::shared_ptr<Contact>> ContactDataSourceAB::contactsWithNumberSuffixIn(const QString& suffix,
                                                                                const std::shared_ptr<const velmor::VCardSnapshot>& book)
{
    if (!book || suffix.isEmpty()) // an empty suffix finds no number
        return {};
    QList<const velmor::VCardPerson*> candidates;
    const std::lock_guard lock(addressBookQueryLock());
    for (const velmor::VCardPerson& person : book->persons())
        if (std::any_of(person.phones.cbegin(), person.phones.cend(),
                        [&](const velmor::VCardPhone& phone) { return phone.digits.endsWith(suffix); }))
            candidates.append(&person);
    QList<std::shared_ptr<Contact>> found;
    for (const auto& contact : contactsFromPersons(candidates, traceNumberTypesForName()))
        if (contact->findNumberWithSuffix(suffix))
            found.append(contact);
    return found;
}

bool ContactDataSourceAB::contactMatchesSearchStrings(Contact& contact, const QStringList& strings)
{
    if (strings.isEmpty())
        return false;
    // The cache filters whole cached answers with it at each keystroke.
    for (const QString& string : strings) {
        auto has = [&](const std::optional<QString>& field) { return field && containsIgnoringCase(*field, string); };
        if (has(contact.name()) || has(contact.nickname()) || has(contact.birthname()) || has(contact.organisation()))
            continue;
        const std::optional<QStringList>& emails = contact.emailAdresses();
        if (!emails ||
            std::none_of(emails->cbegin(), emails->cend(), [&](const QString& email) { return containsIgnoringCase(email, string); }))
            return false;
    }
    return true;
}

void ContactDataSourceAB::backgroundSearchForContactsMatchingStrings(const QStringList& strings)
{
    const char* const method = "backgroundSearchForContactsMatchingStrings";
    traceSearchStrings(this, method, strings);
    // The snapshot is taken here, so that the answer is known by the snapshot it comes from.
    const std::shared_ptr<velmor::VCardStore> store = addressBookStore();
    const std::shared_ptr<const velmor::VCardSnapshot> snapshot = snapshotOf(*store);
    ContactSearchResult result;
    result.searchStrings = strings;
    traceSearchStrings(this, "contactsForPersonsMatchingStrings", strings);
    const bool searched = hasSearchString(strings);
    const std::shared_ptr<const velmor::VCardSnapshot> book = searched ? openedBook(snapshot) : nullptr;
    if (searched)
        result.foundContacts = contactsMatchingStrings(strings, book, true);
    result.resultsAreComplete = true;
    searchTrace(this, method, TraceSearch)
        .logUsingFormat(u"macOS contacts search for '%@' returned %d contacts", joinedSearchStrings(strings),
                        static_cast<int>(result.foundContacts.size()));
    applyDebuggingDelay(method);
    handOverToMainThread([&] { searchForContactsMatchingStringsCompleted(result, isCurrentSnapshot(store, snapshot)); });
    // Made once the answer is shown, so that the first search of a snapshot does not wait
    // for it; the searches after it use it.
    if (isCurrentSnapshot(store, snapshot))
        prepareSearchTextOf(book);
}

void ContactDataSourceAB::backgroundSearchForContactsWithPhoneNumber(const ContactSearchResult& argument)
{
    const char* const method = "backgroundSearchForContactsWithPhoneNumber";
    const QString phoneNumber = argument.phoneNumber.value_or(QString());
    const std::shared_ptr<QKTelephonyConnection>& connection = argument.connection;
    searchTrace(this, method, TraceSearchVerbose)
        .logUsingFormat(u"phoneNumber=%@, connection=%@", phoneNumber, connection ? connection->name().value_or(QString()) : QString());
    const std::shared_ptr<velmor::VCardStore> store = addressBookStore();
    const std::shared_ptr<const velmor::VCardSnapshot> snapshot = snapshotOf(*store);
    ContactSearchResult result = argument;
    if (connection)
        result.foundContacts = contactsWithNumberSuffixIn(connection->noPrefixesNumberForNumber(phoneNumber), openedBook(snapshot));
    // The caller card shows the picture as PNG data: made here, not on the main thread.
    for (const auto& contact : std::as_const(result.foundContacts))
        if (contact->hasPhoto())
            contact->photoPNGData();
    result.resultsAreComplete = true;
    applyDebuggingDelay(method);
    handOverToMainThread([&] { searchForContactsWithPhoneNumberCompleted(result, isCurrentSnapshot(store, snapshot)); });
}
