/*
 * Keeps the answers of contact searches for a limited time, grouped by the data source's unique
 * name and then by search type, and answers later searches from them. A look-up first tries the
 * entry stored under exactly the same strings; failing that, it filters the complete answer to a
 * broader search with the source's own matcher and stores the outcome as an entry of its own.
 * std::nullopt tells the caller to ask the source, while an empty list is a real answer. Stale
 * entries go when a look-up meets them, as no timer sweeps the maps. The clock must be set by
 * initWithClock before any look-up or insertion.
 */
#include "contacts/ContactCache2.h"

#include "contacts/Contact.h"
#include "contacts/ContactDataSource.h"
#include "contacts/contact_search_trace.h"
#include "contacts/contact_settings_keys.h"

#include "core/user_defaults.h"

#include <algorithm>
#include <vector>

using namespace velmor::settings;
using namespace velmor::trace;

namespace {

constexpr double kDefaultLifetime = 600.0;
// The bound itself is accepted: a configured 10 stays 10, while 9 is replaced by the default of
// 600. The warning in initWithClock spells out "< 10 seconds" in its text, so a change here needs
// one there too.
constexpr double kShortestLifetime = 10.0;

// Each of the key's strings lies, without regard to case, in one of the query's strings.
bool keyIsContainedInQuery(const QStringList& key, const QStringList& query)
{
    // Several parts may lie in the same query string: {"an", "na"} is contained in {"Anna"}, but
    // {"anna", "berg"} is not contained in {"Anna"}, as "berg" is found nowhere. Filtering from
    // such a key relies on the source's matcher: a contact that matches the longer query must also
    // match the shorter key, or the key's answer would lack it.
    return std::all_of(key.cbegin(), key.cend(), [&](const QString& part) {
        return std::any_of(query.cbegin(), query.cend(), [&](const QString& s) { return s.contains(part, Qt::CaseInsensitive); });
    });
}

// Filtering a long answer waits mostly for memory: the contacts and their texts lie all
// over the heap. The matchers read the name and the organisation first, so these are
// fetched a few contacts ahead while the matcher works on the current one: the contact
// further ahead than its texts, which are found through it.
constexpr qsizetype kContactsAhead = 16;
constexpr qsizetype kTextsAhead = 8;

} // namespace

bool ContactCache2::initWithClock(const velmor::Clock& clock)
{
    // Only the address is kept, so the clock must outlive this cache.
    m_clock = &clock;
    const velmor::Value configured = velmor::UserDefaults::standard().objectForKey(ContactSearchCacheEntryLifetime);
    const double seconds = configured.isNull() ? kDefaultLifetime : static_cast<double>(configured.integerValue());
    // Zero and negative settings end here as well and get the default, not the lower bound.
    if (seconds < kShortestLifetime) {
        const double configuredSeconds = seconds;
        QKLog::logSelf(this, "init")
            .logAlways(true)
            .logWithFormat(
                u"Contact search cache entry lifetime is set to %f seconds because the configured value of %f seconds (from user "
                u"defaults value for %@) is too short (< 10 seconds).",
                kDefaultLifetime, configuredSeconds, QString(ContactSearchCacheEntryLifetime));
        m_cacheEntryLifetime = kDefaultLifetime;
    } else {
        m_cacheEntryLifetime = seconds;
    }
    searchTrace(this, "init", TraceSearchVerbose).logUsingFormat(u"cacheEntryLifetime = %f", m_cacheEntryLifetime);
    return true;
}

bool ContactCache2::isFresh(const ContactCacheEntry& entry) const
{
    // The age is worked out anew on each call, so an entry turns stale without being touched. With
    // a lifetime of 600, an entry aged exactly 600 seconds still counts as fresh and one aged
    // 600.5 does not.
    const double age = m_clock->now().secondsSinceReferenceDate - entry.timestamp().secondsSinceReferenceDate;
    return age <= m_cacheEntryLifetime;
}

// ---- Look-up

std::optional<ContactList> ContactCache2::cachedContactsForUserInputSearchStrings(const QStringList& strings, ContactDataSource* source)
{
    return cachedContactsForSearchStrings(strings, kUserInputSearch, source);
}

std::optional<ContactList> ContactCache2::cachedContactsForPhoneNumberSearchString(const QString& number, ContactDataSource* source)
{
    return cachedContactsForSearchStrings(QStringList{number}, kPhoneNumberSearch, source);
}

// Both public look-ups end here. The order is exact entry first, then derivation from a broader
// one, since an exact hit needs no matching at all.
std::optional<ContactList> ContactCache2::cachedContactsForSearchStrings(const QStringList& strings, const QString& searchType,
                                                                         ContactDataSource* source)
{
    const char* const method = "cachedContactsForSearchStrings";
    const QString text = joinedSearchStrings(strings);
    if (strings.isEmpty())
        searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"no search string, aContactDataSource=%@", source);
    else if (strings.size() == 1)
        searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"search string='%@', aContactDataSource=%@", text, source);
    else
        searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"search strings='%@', aContactDataSource=%@", text, source);

    if (!source || strings.isEmpty())
        return std::nullopt;
    const bool phoneNumberSearch = searchType == kPhoneNumberSearch;
    // Checked before the maps are indexed below, because operator[] would otherwise create an
    // entry map for the unknown type.
    if (!phoneNumberSearch && searchType != kUserInputSearch) {
        QKLog::logSelf(this, method).logAlways(true).logWithFormat(u"unknown search type '%@'", searchType);
        return std::nullopt;
    }
    // Indexing creates empty maps for a source seen for the first time. The source's name is the
    // key, not its address, so two source objects with the same name share their answers.
    EntryMap& entries = m_contactCachesPerDataSource[source->uniqueName()][searchType];

    // The key is compared as it stands, so "Anna" and "anna" are separate entries, as are the same
    // strings in another order. The derivation ignores case and can still serve one from the
    // other.
    const QStringList key = phoneNumberSearch ? QStringList{strings.first()} : strings;
    if (const auto found = entries.constFind(key); found != entries.cend()) {
        // Completeness is not asked for here: an incomplete answer is still returned for the very
        // same strings, it just cannot serve as the base for a narrower search.
        if (isFresh(**found)) {
            const ContactList results = (*found)->searchResults();
            const int count = static_cast<int>(results.size());
            searchTrace(this, method, TraceSearch).logUsingFormat(u"found %d cached '%@' contacts (%@)", count, text, source);
            return results;
        }
        entries.remove(key);
    }
    return phoneNumberSearch ? derivedPhoneNumberResults(entries, key.first(), source) : derivedUserInputResults(entries, key, source);
}

// Finds the entry a narrower query can be filtered from: fresh, complete and accepted by
// isCandidate. The shared pointer returned keeps the entry alive even if the map replaces or drops
// it while the caller still reads its results.
std::shared_ptr<ContactCacheEntry> ContactCache2::lessSpecificEntry(EntryMap& entries, const QStringList& query,
                                                                    const std::function<bool(const QStringList&)>& isCandidate)
{
    // The keys are copied out first because the loop below removes stale entries, which must not
    // happen while iterating over the same map.
    std::vector<QStringList> keys;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (it.key() != query && isCandidate(it.key()))
            keys.push_back(it.key());
    }
    // The least specific first: fewer strings, and for a number a shorter one.
    std::stable_sort(keys.begin(), keys.end(), [](const QStringList& a, const QStringList& b) {
        // {"berlin"} comes before {"an", "be"} because it has fewer strings, and {"an"} before
        // {"anna"} because it is shorter. Calling first() needs keys with at least one string,
        // which the insertion ensures by refusing empty lists.
        if (a.size() != b.size())
            return a.size() < b.size();
        return a.first().size() < b.first().size();
    });
    for (const QStringList& key : keys) {
        const std::shared_ptr<ContactCacheEntry> entry = entries.value(key);
        if (!isFresh(*entry)) {
            entries.remove(key);
            continue;
        }
        // An incomplete entry is passed over but stays in the map, since it can still answer its
        // own query. Contacts missing from it would be missing from the filtered answer too.
        if (entry->resultsAreComplete())
            return entry;
    }
    return nullptr;
}

std::optional<ContactList> ContactCache2::derivedUserInputResults(EntryMap& entries, const QStringList& query, ContactDataSource* source)
{
    const std::shared_ptr<ContactCacheEntry> base =
        lessSpecificEntry(entries, query, [&](const QStringList& key) { return keyIsContainedInQuery(key, query); });
    if (!base)
        return std::nullopt;
    const char* const method = "cachedContactsForSearchStrings";
    const QString queryText = joinedSearchStrings(query);
    const QString keyText = joinedSearchStrings(base->searchStrings());
    searchTrace(this, method, TraceSearchVerbose)
        .logUsingFormat(u"try to filter '%@' contacts from cached '%@' entries (%@)", queryText, keyText, source);

    // A reference into the base entry, valid for the whole loop because base holds a share of that
    // entry.
    const ContactList& candidates = base->searchResults();
    ContactList filtered;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        // Written out here: in a helper of its own the compiler drops the fetches, as they
        // change nothing it can see.
        if (i + kContactsAhead < candidates.size()) {
            // At i = 0 this fetches the fields of contact 16; its texts follow at i = 8, when the
            // pointers to them should have arrived. With 10 candidates this branch never runs, and
            // the one for the texts runs for i = 0 and 1 only.
            if (const Contact* ahead = candidates.at(i + kContactsAhead).get()) {
                __builtin_prefetch(&ahead->name());
                __builtin_prefetch(&ahead->organisation());
            }
        }
        if (i + kTextsAhead < candidates.size()) {
            if (const Contact* ahead = candidates.at(i + kTextsAhead).get()) {
                if (const std::optional<QString>& name = ahead->name())
                    __builtin_prefetch(name->constData());
                if (const std::optional<QString>& organisation = ahead->organisation())
                    __builtin_prefetch(organisation->constData());
            }
        }
        const std::shared_ptr<Contact>& contact = candidates.at(i);
        if (contact && source->contactMatchesSearchStrings(*contact, query))
            filtered.append(contact);
    }
    const int count = static_cast<int>(filtered.size());
    searchTrace(this, method, TraceSearch)
        .logUsingFormat(u"filtered %d '%@' contacts from cached '%@' entries (%@)", count, queryText, keyText, source);
    // Kept as complete because the base was complete and only contacts failing the matcher were
    // dropped. An empty outcome is kept too, unlike for phone numbers, so typing on after a search
    // without hits stays answered from here.
    addResultsFromContactSearchFor(filtered, query, kUserInputSearch, source, true);
    return filtered;
}

std::optional<ContactList> ContactCache2::derivedPhoneNumberResults(EntryMap& entries, const QString& number, ContactDataSource* source)
{
    // A cached "555" can serve "5551234", as the stored number only has to occur somewhere in the
    // new one.
    const std::shared_ptr<ContactCacheEntry> base = lessSpecificEntry(
        entries, QStringList{number}, [&](const QStringList& key) { return number.contains(key.first(), Qt::CaseInsensitive); });
    if (!base)
        return std::nullopt;
    ContactList filtered;
    for (const auto& contact : base->searchResults()) {
        if (contact && source->contactMatchesSearchString(*contact, number))
            filtered.append(contact);
    }
    // The sources' matchers compare names, not numbers, so a derived answer is as a rule
    // empty. An empty one says nothing about the caller: the source must search, or the
    // caller would stay unknown for the whole lifetime of an empty entry.
    if (filtered.isEmpty())
        return std::nullopt;
    addResultsFromContactSearchFor(filtered, QStringList{number}, kPhoneNumberSearch, source, true);
    return filtered;
}

// ---- Insertion

void ContactCache2::addResultsFromUserInputContactSearchFor(const ContactList& results, const QStringList& strings,
                                                            const ContactDataSource* source, bool resultsAreComplete)
{
    addResultsFromContactSearchFor(results, strings, kUserInputSearch, source, resultsAreComplete);
}

void ContactCache2::addResultsFromPhoneNumberContactSearchFor(const ContactList& results, const QString& number,
                                                              const ContactDataSource* source, bool resultsAreComplete)
{
    addResultsFromContactSearchFor(results, QStringList{number}, kPhoneNumberSearch, source, resultsAreComplete);
}

// Stores an answer under its strings, for callers with fresh search results and for the derived
// look-ups alike. The flag resultsAreComplete decides whether narrower searches may later be
// filtered from the entry.
void ContactCache2::addResultsFromContactSearchFor(const ContactList& results, const QStringList& strings, const QString& searchType,
                                                   const ContactDataSource* source, bool resultsAreComplete)
{
    const char* const method = "addResultsFromContactSearchFor";
    const QString text = joinedSearchStrings(strings);
    const int count = static_cast<int>(results.size());
    const QString complete = resultsAreComplete ? QStringLiteral("YES") : QStringLiteral("NO");
    searchTrace(this, method, TraceSearchVerbose)
        .logUsingFormat(u"contactDataSource=%@, searchStringArray='%@', # of contacts=%d, resultsAreComplete=%@", source, text, count,
                        complete);
    if (!source)
        return;

    const bool phoneNumberSearch = searchType == kPhoneNumberSearch;
    if (!phoneNumberSearch && searchType != kUserInputSearch) {
        QKLog::logSelf(this, method).logAlways(true).logWithFormat(u"unknown search type '%@'", searchType);
        return;
    }
    // An empty number must not become a key: it is contained in every number and would be offered
    // as the base for each later phone number search.
    if (phoneNumberSearch && (strings.isEmpty() || strings.first().isEmpty())) {
        QKLog::logSelf(this, method)
            .logAlways(true)
            .forAnyTraceKeyOf({TraceAddressBook, TraceLDAP, TraceSearch})
            .logUsingFormat(u"no search string!");
        return;
    }
    if (!phoneNumberSearch && strings.isEmpty()) {
        QKLog::logSelf(this, method)
            .logAlways(true)
            .forAnyTraceKeyOf({TraceAddressBook, TraceLDAP, TraceSearch})
            .logUsingFormat(u"no search strings!");
        return;
    }

    const QString& sourceName = source->uniqueName();
    EntryMap& entries = m_contactCachesPerDataSource[sourceName][searchType];
    const QStringList key = phoneNumberSearch ? QStringList{strings.first()} : strings;
    auto entry = std::make_shared<ContactCacheEntry>();
    entry->initWithSearchStrings(key, results, resultsAreComplete, m_clock->now());

    const QKLog::Traced cacheTrace = searchTrace(this, method, TraceSearchCache);
    // Describing the whole map is costly, so it is done only when the trace is on.
    if (cacheTrace.passed()) {
        const QString before = descriptionOfContactDataSourceUserInputSearchCache(entries);
        if (phoneNumberSearch)
            cacheTrace.logUsingFormat(
                u"adding ContactCacheEntry %@ (search string %@) to cache, contactDataSourceUserInputSearchCache (%@) = %@", entry, text,
                sourceName, before);
        else if (key.size() == 1)
            cacheTrace.logUsingFormat(
                u"adding ContactCacheEntry %@ (search string '%@') to cache, contactDataSourceUserInputSearchCache (%@) = %@", entry, text,
                sourceName, before);
        else
            cacheTrace.logUsingFormat(
                u"adding ContactCacheEntry %@ (search strings '%@') to cache, contactDataSourceUserInputSearchCache (%@) = %@", entry, text,
                sourceName, before);
    }
    // Replaces an entry already stored under the same key, which also renews its timestamp. The
    // pointer is moved away here, so the traces that print the entry have to come before this
    // line.
    entries.insert(key, std::move(entry));
    if (cacheTrace.passed()) {
        const QString after = descriptionOfContactDataSourceUserInputSearchCache(entries);
        cacheTrace.logUsingFormat(u"updated contactDataSourceUserInputSearchCache (%@) = %@", sourceName, after);
    }
}

void ContactCache2::removeEntriesOfDataSource(const ContactDataSource* source)
{
    if (!source)
        return;
    searchTrace(this, "removeEntriesOfDataSource", TraceSearchCache)
        .logUsingFormat(u"removing the cached answers of %@", source->uniqueName());
    // Drops the answers for both search types at once. References to this source's entry maps are
    // invalid afterwards.
    m_contactCachesPerDataSource.remove(source->uniqueName());
}

QString ContactCache2::descriptionOfContactDataSourceUserInputSearchCache(const EntryMap& entries)
{
    // The plain pointers are borrowed from the map, which must stay unchanged until the text is
    // built.
    std::vector<std::pair<QString, const ContactCacheEntry*>> keyed;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        keyed.emplace_back(joinedSearchStrings(it.key()), it.value().get());
    // Sorted by text without regard to case, so that the descriptions before and after an
    // insertion can be compared line by line.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
    QString text = QStringLiteral("{");
    // Both values go into one arg() call, so a "%2" typed in a search string is not taken for a
    // placeholder.
    for (const auto& [key, entry] : keyed)
        text += QStringLiteral("\n\t(%1) = %2").arg(key, entry->description());
    return text + QStringLiteral(" }");
}
