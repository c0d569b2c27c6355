/*
 * Holds one answer in memory: a single call fills it, further batches of contacts may be appended,
 * and sorting reorders the stored list itself, so later readers of the results see the new order
 * too.
 */
#include "contacts/ContactCacheEntry.h"

#include "contacts/Contact.h"
#include "contacts/contact_ranking.h"

bool ContactCacheEntry::initWithSearchStrings(const QStringList& searchStrings, const ContactList& searchResults, bool resultsAreComplete,
                                              velmor::Date timestamp)
{
    m_searchStrings = searchStrings;
    m_searchResults = searchResults;
    m_resultsAreComplete = resultsAreComplete;
    m_timestamp = timestamp;
    return true;
}

QString ContactCacheEntry::description() const
{
    return QStringLiteral("<%1: 0x%2 (%3 entries%4>")
        .arg(className(), QString::number(reinterpret_cast<quintptr>(this), 16), QString::number(m_searchResults.size()),
             m_resultsAreComplete ? QStringLiteral(")") : QStringLiteral(", the data source has more)"));
}

void ContactCacheEntry::addSearchResults(const ContactList& results, bool resultsAreComplete)
{
    m_searchResults.append(results);
    // Completeness can be lost but not regained here: true then false gives false, while false
    // then true stays false, because a later full batch does not supply what an earlier one left
    // out.
    if (m_resultsAreComplete)
        m_resultsAreComplete = resultsAreComplete;
}

const ContactList& ContactCacheEntry::sortAndReturnSearchResults(const CallPointsProvider& points)
{
    sortByCallLikeliness(m_searchResults, points);
    return m_searchResults;
}
