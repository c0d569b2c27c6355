#include "contacts/ContactCacheEntry.h"

#include "contacts/Contact.h"
#include "contacts/ContactRanking.h"

bool ContactCacheEntry::initWithSearchStrings(const QStringList& searchStrings, const ContactList& searchResults, bool resultsAreComplete,
                                              velmor::Date timestamp)
{
    _searchStrings = searchStrings;
    _searchResults = searchResults;
    _resultsAreComplete = resultsAreComplete;
    _timestamp = timestamp;
    return true;
}

QString ContactCacheEntry::description() const
{
    return QStringLiteral("<%1: 0x%2 (%3 entries%4>")
        .arg(className(), QString::number(reinterpret_cast<quintptr>(this), 16), QString::number(_searchResults.size()),
             _resultsAreComplete ? QStringLiteral(")") : QStringLiteral(", the data source has more)"));
}

void ContactCacheEntry::addSearchResults(const ContactList& results, bool resultsAreComplete)
{
    _searchResults.append(results);
    if (_resultsAreComplete)
        _resultsAreComplete = resultsAreComplete;
}

const ContactList& ContactCacheEntry::sortAndReturnSearchResults(const CallPointsProvider& points)
{
    sortByCallLikeliness(_searchResults, points);
    return _searchResults;
}
