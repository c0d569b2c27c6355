#pragma once

#include "contacts/ContactDataSource.h"
#include "contacts/contact_settings_keys.h"

#include "core/notification_center.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AddressBookSearchText;
class Contact;

namespace velmor {
class VCardSnapshot;
class VCardStore;
struct VCardPerson;
} // namespace velmor

// Posted on the main thread (no object, no user info) each time the store has read its
// folders, the first time too: what was shown from the store before may be out of date.
inline const QString kAddressBookStoreDidChangeNotification = QStringLiteral("AddressBookStoreDidChangeNotification");

// The contact source over the desktop's contacts: the vCard store (system/vcard), one for
// the whole process. It needs no connection; every search runs at once on a snapshot of
// the store, and its results rank first on the caller card (priority 1).
//
// The two background searches and what they call (contactsForPersonsMatchingStrings(),
// allContacts(), the person conversion) run on search threads; everything else on the main
// thread. The store's snapshot is immutable, so the searches share it without locking;
// AddressBookQueryLock still serialises the queries and the walk over all people, as the
// searches of the two kinds must not interleave their log lines and debugging delays.
class ContactDataSourceAB : public ContactDataSource {
public:
    ContactDataSourceAB() = default;

    // The one source, made on first use with the unique name "macOS Contacts" and no
    // controller. Never null.
    static std::shared_ptr<ContactDataSourceAB> sharedInstance();

    // The base initializer, then no connection needed, always connected, priority 1.
    bool initWithUniqueName(const QString& uniqueName, const std::shared_ptr<ContactSearchController>& controller) override;
    QString className() const override;
    // Keeps the controller (without keeping it alive).
    void setSearchController(const std::shared_ptr<ContactSearchController>& controller);

    bool connectionParametersAreValid() override { return true; }
    void connect() override {}
    void disconnect() override {}

    // ---- The database
    // The current snapshot of the store, or null when the store cannot be read (no folder
    // of its list exists or can be listed). The first failure after a success, or after
    // launch, is logged once; the next success ends that streak. A search thread waits for
    // the store's first reading; the main thread never does: until that reading ends it
    // gets null, which is no failure (nothing is logged), and
    // kAddressBookStoreDidChangeNotification tells it when to ask again.
    static std::shared_ptr<const velmor::VCardSnapshot> macOSAddressBook();
    // The process-wide store, made on first use from the settings. Any thread.
    static std::shared_ptr<velmor::VCardStore> addressBookStore();
    // Replaces the store (tests); null makes the next use read the settings again.
    static void setAddressBookStore(std::shared_ptr<velmor::VCardStore> store);
    // The folders the settings name: the built-in one, then AddressBookFolders.
    static QStringList addressBookFolders();

    // ---- Look-ups
    // Persons in whose name parts, nickname, maiden name, e-mail addresses or organisation
    // every non-empty string is contained, ignoring case; those without numbers are left
    // out. Search threads.
    QList<std::shared_ptr<Contact>> contactsForPersonsMatchingStrings(const QStringList& strings);
    // Every person, numbers or not, in the store's order. Search threads.
    QList<std::shared_ptr<Contact>> allContacts();
    // The persons with a number whose digits end with `suffix`, in the store's order, each
    // with that number as its found number: what filtering allContacts() by
    // findNumberWithSuffix() gives, without converting the persons that do not match.
    QList<std::shared_ptr<Contact>> contactsWithNumberSuffix(const QString& suffix);
    // The user's own card: the card whose UID the setting AddressBookMyCardUID names, else
    // an improvised contact ("improvised me") named after the user.
    std::shared_ptr<Contact> myContact();
    // The members of the first group of that name (persons only), sorted by name.
    QList<std::shared_ptr<Contact>> contactsFromGroupWithName(const std::optional<QString>& name);
    // The names of all groups, sorted ignoring case.
    static QStringList addressBookGroupNames();
    static bool supportsAddressBookCategories() { return false; }
    static QStringList addressBookCategories() { return {}; }

    // A person as a contact of this source.
    std::shared_ptr<Contact> contactFromAddressBookEntry(const velmor::VCardPerson& person);

    // ---- Matching, for the cache
    bool contactMatchesSearchStrings(Contact& contact, const QStringList& strings) override;
    // Once the store has been read (waited for on a search thread): the folded search text
    // and the typed searches' contact of every person with a number, which the controller
    // holds. Only while a controller lists the source, and only for a store already made:
    // the store is made on the main thread. The controller's cached answers of this source
    // are dropped whenever the store has read its folders again, so that the next search
    // sees the changed cards; the new reading is then prepared for searches.
    void prepareSearches() override;

protected:
    // Its typed searches convert the persons without their fax numbers.
    bool userInputAnswersHaveNoFaxNumbers() const override { return true; }
    void backgroundSearchForContactsMatchingStrings(const QStringList& strings) override;
    void backgroundSearchForContactsWithPhoneNumber(const ContactSearchResult& argument) override;

private:
    // The conversion of one person (without its fax numbers when `withoutFax`), with the
    // setting TraceNumberTypesForName read once by the caller.
    std::shared_ptr<Contact> contactFromPerson(const velmor::VCardPerson& person, const std::optional<QString>& traceName, bool withoutFax);
    // The conversion of many persons, in order, pictures and fax numbers included.
    QList<std::shared_ptr<Contact>> contactsFromPersons(const QList<const velmor::VCardPerson*>& persons,
                                                        const std::optional<QString>& traceName);
    // The persons of `book` matching every non-empty string, converted; those without
    // numbers are left out. `withoutFax` leaves the fax numbers out of the contacts, as
    // the base strips them from a search's answer.
    QList<std::shared_ptr<Contact>> contactsMatchingStrings(const QStringList& strings,
                                                            const std::shared_ptr<const velmor::VCardSnapshot>& book, bool withoutFax);
    // The typed search's contacts of persons of `book`: those an earlier answer still
    // holds, the others converted without their fax numbers.
    QList<std::shared_ptr<Contact>> foundContactsOf(const QList<const velmor::VCardPerson*>& persons,
                                                    const std::shared_ptr<const velmor::VCardSnapshot>& book);
    // contactsWithNumberSuffix() on `book`.
    QList<std::shared_ptr<Contact>> contactsWithNumberSuffixIn(const QString& suffix,
                                                               const std::shared_ptr<const velmor::VCardSnapshot>& book);
    // The store's newest snapshot: waited for on a search thread, what there is on the main
    // thread (null before the first reading).
    static std::shared_ptr<const velmor::VCardSnapshot> snapshotOf(const velmor::VCardStore& store);
    // The snapshot when it could be read; else null, and the streak of failures is logged.
    static std::shared_ptr<const velmor::VCardSnapshot> openedBook(std::shared_ptr<const velmor::VCardSnapshot> snapshot);
    // Whether `snapshot` of `store` is still what the source searches: false once the
    // store has published another (or was replaced). An answer from an older snapshot
    // is not cached: the cache was emptied for the newer one, or is about to be.
    static bool isCurrentSnapshot(const std::shared_ptr<velmor::VCardStore>& store,
                                  const std::shared_ptr<const velmor::VCardSnapshot>& snapshot);
    // The search thread's part of prepareSearches(), for the controller that asked (the
    // source's controller is read on the main thread only).
    void prepareSearchesOf(const std::shared_ptr<velmor::VCardStore>& store, const std::weak_ptr<ContactSearchController>& owner);
    // Which reading was prepared, or is being prepared, for which controller: the
    // controller asks when it takes the source on, and the store's first reading is
    // announced about then too.
    struct Prepared {
        std::weak_ptr<const velmor::VCardSnapshot> snapshot;
        std::weak_ptr<ContactSearchController> controller;
    };
    std::mutex m_preparedMutex;
    Prepared m_prepared;
    // Sleeps DelayABResults seconds, when set, before results are handed over.
    void applyDebuggingDelay(const char* method) const;

    static std::mutex& addressBookQueryLock();

    // The contacts that typed searches and the preparation made of the persons of one
    // snapshot, for as long as the controller holds them (prepared, in the cache or in
    // the completion list): a person found again is not converted again, and the first
    // letters of a name find thousands of persons. The next reading takes over those of
    // the persons it took over. Search threads only, under the mutex.
    struct FoundContacts {
        std::weak_ptr<const velmor::VCardSnapshot> snapshot; // an older one is not kept alive
        std::uint64_t serial = 0;                            // its VCardSnapshot::serial()
        std::vector<std::weak_ptr<Contact>> byPerson;        // by index into the snapshot's persons
    };
    std::mutex m_foundContactsMutex;
    FoundContacts m_foundContacts;

    // The folded search text of the newest snapshot searched (an older one is not kept
    // alive): null until the preparation or a typed search of `book` has made it. The
    // snapshot is noted when the making starts, so that the text is made once.
    // Search threads only.
    std::shared_ptr<const AddressBookSearchText> searchTextOf(const std::shared_ptr<const velmor::VCardSnapshot>& book);
    void prepareSearchTextOf(const std::shared_ptr<const velmor::VCardSnapshot>& book);
    std::mutex m_searchTextMutex;
    std::weak_ptr<const velmor::VCardSnapshot> m_searchTextSnapshot;
    std::uint64_t m_searchTextSerial = 0; // its VCardSnapshot::serial()
    std::shared_ptr<const AddressBookSearchText> m_searchText;

    velmor::ObserverToken m_storeObserver;
};
