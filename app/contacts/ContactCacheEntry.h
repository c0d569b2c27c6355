#pragma once

#include "contacts/ContactSearchRequest.h"

#include "core/object.h"
#include "core/value.h"

#include <QStringList>

class CallPointsProvider;

// One stored answer of a search: the query, the contacts found, whether the source
// returned every match it had, and when the answer was stored. The entry owns its list;
// the contacts are shared with everyone who received them.
class ContactCacheEntry : public velmor::Object {
public:
    ContactCacheEntry() = default;

    // Keeps the three values with `timestamp` as the time of the answer.
    virtual bool initWithSearchStrings(const QStringList& searchStrings, const ContactList& searchResults, bool resultsAreComplete,
                                       velmor::Date timestamp);
    // "<ContactCacheEntry: 0x... (N entries)>", or "..., the data source has more)>" for an
    // incomplete answer.
    QString description() const override;

    const QStringList& searchStrings() const { return m_searchStrings; }
    void setSearchStrings(const QStringList& searchStrings) { m_searchStrings = searchStrings; }
    // Appends the contacts; an incomplete entry stays incomplete.
    void addSearchResults(const ContactList& results, bool resultsAreComplete);
    const ContactList& searchResults() const { return m_searchResults; }
    // The results sorted in place, the likelier contact first.
    const ContactList& sortAndReturnSearchResults(const CallPointsProvider& points);
    void setSearchResults(const ContactList& searchResults) { m_searchResults = searchResults; }
    bool resultsAreComplete() const { return m_resultsAreComplete; }
    void setResultsAreComplete(bool complete) { m_resultsAreComplete = complete; }
    velmor::Date timestamp() const { return m_timestamp; }
    void setTimestamp(velmor::Date timestamp) { m_timestamp = timestamp; }

private:
    QStringList m_searchStrings;
    ContactList m_searchResults;
    bool m_resultsAreComplete = false;
    velmor::Date m_timestamp;
};
