// The completion list: the typed text first, the found contacts ranked after it, and the
// rows the completion table reads.

#include "contacts/ContactSearchController.h"

#include "contacts/CallPointsProvider.h"
#include "contacts/Contact.h"
#include "contacts/contact_ranking.h"
#include "contacts/contact_search_trace.h"
#include "contacts/SearchResultsDisplayTable.h"

#include "core/frame_text.h"

#include <QSet>

#include <algorithm>
#include <utility>

using namespace velmor::trace;

namespace {

// More rows than a completion popup shows at once.
constexpr qsizetype kRowsRankedAhead = 64;

QString descriptionOf(const ContactList& contacts)
{
    QStringList parts;
    for (const auto& contact : contacts)
        parts.append(contact ? contact->description() : QStringLiteral("<null>"));
    return QStringLiteral("( ") + parts.join(QStringLiteral(", ")) + QStringLiteral(" )");
}

// Tells whether a contact is already listed: the same object, or the same record (uid) of
// the same source. A contact with a uid is known by its record alone (the same object
// is the same record), one without by the object. It keeps views of the contacts' uids,
// not copies: the lists it is filled from hold the contacts for as long as it lives, and
// an answer may list thousands of contacts.
class ListedContacts {
public:
    explicit ListedContacts(qsizetype expected) { m_records.reserve(expected); }
    // Lists the contact; false when it was listed already.
    bool add(const Contact& contact)
    {
        if (contact.uid() && !contact.uid()->isEmpty())
            return inserted(m_records, {contact.dataSource().get(), QStringView(*contact.uid())});
        return inserted(m_objects, &contact);
    }

private:
    template <typename T>
    static bool inserted(QSet<T>& set, const T& value)
    {
        const qsizetype before = set.size();
        set.insert(value);
        return set.size() != before;
    }

    QSet<const Contact*> m_objects;
    QSet<std::pair<const ContactDataSource*, QStringView>> m_records;
};

} // namespace

void ContactSearchController::sortAndSetCurrentUserInputSearchResults(const ContactList& contacts)
{
    const QKLog::Traced trace = searchTrace(this, "sortAndSetCurrentUserInputSearchResults", TraceSearchResultsDisplay);
    if (trace.passed()) {
        const QString text = descriptionOf(contacts);
        trace.logUsingFormat(u"anArray=%@", text);
    }
    if (contacts.isEmpty()) {
        m_currentUserInputSearchResults.reset();
        m_rankedRows = 0;
        return;
    }
    // Entry 0 stays first: it is taken out for the sort and put back in front.
    ContactList list = contacts;
    const std::shared_ptr<Contact> first = list.takeFirst();
    sortLeadingByCallLikelinessSelectingNumbers(list, callPoints(), kRowsRankedAhead);
    list.prepend(first);
    m_rankedRows = std::min(list.size(), 1 + kRowsRankedAhead);
    m_currentUserInputSearchResults = std::move(list);
}

void ContactSearchController::rankRowsFrom(qsizetype row) const
{
    if (!m_currentUserInputSearchResults || row < m_rankedRows || m_rankedRows >= m_currentUserInputSearchResults->size())
        return;
    ContactList& list = *m_currentUserInputSearchResults;
    ContactList rest = list.mid(m_rankedRows);
    sortByCallLikelinessSelectingNumbers(rest, callPoints());
    std::move(rest.begin(), rest.end(), list.begin() + m_rankedRows);
    m_rankedRows = list.size();
}

void ContactSearchController::sortAndAddToCurrentUserInputSearchResults(const ContactList& contacts)
{
    const QKLog::Traced trace = searchTrace(this, "sortAndAddToCurrentUserInputSearchResults", TraceSearchResultsDisplay);
    if (trace.passed()) {
        const QString text = descriptionOf(contacts);
        trace.logUsingFormat(u"anArray=%@", text);
    }
    const ContactList current = m_currentUserInputSearchResults.value_or(ContactList());
    ListedContacts listed(current.size() + contacts.size());
    for (const auto& contact : current) {
        if (contact)
            listed.add(*contact);
    }
    ContactList added;
    added.reserve(contacts.size());
    for (const auto& contact : contacts) {
        if (contact && listed.add(*contact))
            added.append(contact);
    }
    if (added.isEmpty())
        return;
    if (current.isEmpty()) {
        sortAndSetCurrentUserInputSearchResults(added);
        return;
    }

    // Rows up to the selected one keep their places; a selection beyond the list counts as
    // its last row.
    const qsizetype selected = m_searchResultsDisplayTable ? m_searchResultsDisplayTable->selectedRow() : -1;
    const qsizetype kept = selected < 1 ? 1 : std::min(selected, current.size() - 1) + 1;
    // The kept rows are in their final places, ranked when they were not yet; the rest is
    // ranked again with the new contacts.
    rankRowsFrom(kept - 1);
    const ContactList ranked = *m_currentUserInputSearchResults;
    ContactList rest = ranked.mid(kept);
    rest.append(added);
    sortLeadingByCallLikelinessSelectingNumbers(rest, callPoints(), kRowsRankedAhead);
    ContactList list = ranked.first(kept);
    list.append(std::move(rest));
    m_rankedRows = std::min(list.size(), kept + kRowsRankedAhead);
    m_currentUserInputSearchResults = std::move(list);
}

std::size_t ContactSearchController::currentUserInputSearchResultsCount() const
{
    return m_currentUserInputSearchResults ? static_cast<std::size_t>(m_currentUserInputSearchResults->size()) : 0;
}

std::shared_ptr<Contact> ContactSearchController::currentUserInputSearchResultAtIndex(std::size_t index) const
{
    if (index >= currentUserInputSearchResultsCount())
        return nullptr;
    rankRowsFrom(static_cast<qsizetype>(index));
    return m_currentUserInputSearchResults->at(static_cast<qsizetype>(index));
}

std::size_t ContactSearchController::numberOfRowsInTableView() const
{
    const std::size_t rows = currentUserInputSearchResultsCount();
    const int count = static_cast<int>(rows);
    // Asked at every paint: the table's frame is read only while the lines are written.
    const QKLog::Traced trace = searchTrace(this, "numberOfRowsInTableView", TraceSearchResultsDisplay);
    trace.logUsingFormat(u"returns %d", count);
    if (const SearchResultsDisplayTable* table = m_searchResultsDisplayTable; table && trace.passed()) {
        const QRect frame = table->frame();
        trace.logUsingFormat(u"aTableView=<%p>, numberOfColumns=%d, frame=%@", static_cast<const void*>(table), table->numberOfColumns(),
                             velmor::describeFrame(frame));
    }
    return rows;
}

std::optional<QString> ContactSearchController::tableViewObjectValueForRow(qsizetype row) const
{
    const char* const method = "tableViewObjectValueForRow";
    const int rowIndex = static_cast<int>(row);
    const int count = static_cast<int>(currentUserInputSearchResultsCount());
    searchTrace(this, method, TraceSearchResultsDisplay)
        .logUsingFormat(u"rowIndex=%d, [currentUserInputSearchResults count]=%d", rowIndex, count);
    const std::shared_ptr<Contact> contact = row < 0 ? nullptr : currentUserInputSearchResultAtIndex(static_cast<std::size_t>(row));
    if (!contact)
        return std::nullopt;
    searchTrace(this, method, TraceSearchResultsDisplay).logUsingFormat(u"theContact=%@", contact);
    const std::optional<QString> text = contact->descriptionOfSelectedNumber();
    searchTrace(this, method, TraceSearchResultsDisplay).logUsingFormat(u"descriptionOfSelectedNumber=%@", text);
    return text;
}

std::shared_ptr<Contact> ContactSearchController::contactTableViewContactForRow(qsizetype row) const
{
    const int rowIndex = static_cast<int>(row);
    searchTrace(this, "contactTableViewContactForRow", TraceSearchResultsDisplay).logUsingFormat(u"rowIndex=%d", rowIndex);
    return row < 0 ? nullptr : currentUserInputSearchResultAtIndex(static_cast<std::size_t>(row));
}
