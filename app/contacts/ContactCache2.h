#pragma once

#include "contacts/ContactCacheEntry.h"
#include "contacts/ContactSearchRequest.h"

#include "core/object.h"
#include "core/scheduler.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ContactDataSource;

// The answers of finished searches, kept for a limited time, per source and per kind of
// search, each under the query that produced it (the number of a phone-number search, the
// array of strings of a user-input search, both compared exactly).
//
// A look-up answers with a fresh entry of the same query; for typed input, with the
// contacts of a fresh complete entry of a less specific query that the source's own
// matcher accepts; or with nothing (std::nullopt), and the caller searches. Entries are
// filed under the source's unique name, so a source made again under the same name finds
// its predecessor's. There is no size limit and no timed clean-up: an entry goes when a
// newer answer replaces it or a look-up meets it stale.
//
// Main thread only.
class ContactCache2 : public velmor::Object {
public:
    using EntryMap = QMap<QStringList, std::shared_ptr<ContactCacheEntry>>;

    ContactCache2() = default;

    // Reads the entry lifetime once, from the setting ContactSearchCacheEntryLifetime
    // (seconds); a value below 10 gives 600, with a warning. Ages are read on `clock`,
    // which must outlive the cache.
    virtual bool initWithClock(const velmor::Clock& clock);
    double cacheEntryLifetime() const { return m_cacheEntryLifetime; }

    std::optional<ContactList> cachedContactsForUserInputSearchStrings(const QStringList& strings, ContactDataSource* source);
    std::optional<ContactList> cachedContactsForPhoneNumberSearchString(const QString& number, ContactDataSource* source);
    std::optional<ContactList> cachedContactsForSearchStrings(const QStringList& strings, const QString& searchType,
                                                              ContactDataSource* source);

    void addResultsFromUserInputContactSearchFor(const ContactList& results, const QStringList& strings, const ContactDataSource* source,
                                                 bool resultsAreComplete);
    void addResultsFromPhoneNumberContactSearchFor(const ContactList& results, const QString& number, const ContactDataSource* source,
                                                   bool resultsAreComplete);
    // An empty query is not stored; an answer replaces any entry under its query.
    void addResultsFromContactSearchFor(const ContactList& results, const QStringList& strings, const QString& searchType,
                                        const ContactDataSource* source, bool resultsAreComplete);

    // Forgets every answer filed under the source's unique name, of both kinds: a source
    // whose contacts changed calls it, so that the next look-up searches again.
    void removeEntriesOfDataSource(const ContactDataSource* source);

    // "{\n\t(key) = <entry> ... }", the keys in case-insensitive order.
    static QString descriptionOfContactDataSourceUserInputSearchCache(const EntryMap& entries);

private:
    bool isFresh(const ContactCacheEntry& entry) const;
    // The first fresh complete entry whose key `isCandidate` accepts, tried from the fewest
    // strings (or the shortest number) up; stale candidates are removed on the way.
    std::shared_ptr<ContactCacheEntry> lessSpecificEntry(EntryMap& entries, const QStringList& query,
                                                         const std::function<bool(const QStringList&)>& isCandidate);
    std::optional<ContactList> derivedUserInputResults(EntryMap& entries, const QStringList& query, ContactDataSource* source);
    std::optional<ContactList> derivedPhoneNumberResults(EntryMap& entries, const QString& number, ContactDataSource* source);

    // source's unique name -> search type -> query -> entry
    QHash<QString, QHash<QString, EntryMap>> m_contactCachesPerDataSource;
    double m_cacheEntryLifetime = 600.0;
    const velmor::Clock* m_clock = nullptr;
};
