// The source's queue: holding short input back, queueing, answering from the cache,
// connecting around a burst of requests.

#include "contacts/ContactDataSource.h"

#include "contacts/Contact.h"
#include "contacts/ContactSearchController.h"
#include "contacts/contact_search_trace.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "core/exception.h"

#include <algorithm>

using namespace velmor::trace;

namespace {

// The longest string decides for the whole input: "j" and "smith" give 5, and an empty list gives
// 0.
qsizetype longestLength(const QStringList& strings)
{
    qsizetype longest = 0;
    for (const QString& s : strings)
        longest = std::max(longest, s.size());
    return longest;
}

} // namespace

ContactDataSource::~ContactDataSource()
{
    m_searchRequestDelayTimer.cancel();
}

bool ContactDataSource::initWithUniqueName(const QString& uniqueName, const std::shared_ptr<ContactSearchController>& controller)
{
    m_uniqueName = uniqueName;
    m_controller = controller;
    m_minimumSearchLength = 1;
    m_minimumImmediateSearchLength = 3;
    m_searchDelay = 0.25;
    m_dataSourceRequiresConnection = true;
    m_dataSourceConnected = false;
    m_dataSourceConnecting = false;
    m_activeSearchInProgress = false;
    m_connectionErrorHasBeenReported = false;
    m_searchQueue.clear();
    m_searchResultsPriority = 0;
    return true;
}

QString ContactDataSource::description() const
{
    return QStringLiteral("%1 \"%2\" <0x%3>").arg(className(), m_uniqueName, QString::number(reinterpret_cast<quintptr>(this), 16));
}

// ---- Hooks with the base behaviour

bool ContactDataSource::connectionParametersAreValid()
{
    return false;
}

void ContactDataSource::connect() {}

void ContactDataSource::disconnect() {}

QString ContactDataSource::escapedSearchStringFrom(const QString& string)
{
    return string;
}

bool ContactDataSource::contactMatchesSearchString(Contact& contact, const QString& string)
{
    // Goes through the virtual list version, so a source that overrides only that one gets this
    // one too. An empty string matches no contact.
    return !string.isEmpty() && contactMatchesSearchStrings(contact, QStringList{string});
}

bool ContactDataSource::contactMatchesSearchStrings(Contact&, const QStringList&)
{
    return false;
}

// The flags are set before the queue runs, so that the request which waited at the head for the
// connection finds the source connected.
void ContactDataSource::connectionEstablished()
{
    m_dataSourceConnected = true;
    m_dataSourceConnecting = false;
    m_connectionErrorHasBeenReported = false;
    runNextRequestFromSearchQueue();
}

// Strings still held back by the delay timer are not part of the queue: they survive this and are
// queued when their wait ends.
void ContactDataSource::connectionNotEstablished()
{
    m_dataSourceConnected = false;
    m_dataSourceConnecting = false;
    m_connectionErrorHasBeenReported = true;
    searchTrace(this, "connectionNotEstablished", TraceSearchVerbose).logUsingFormat(u"removing all search queue elements");
    m_searchQueue.clear();
}

// An exception from connect() takes the same way as a reported failure, so the connecting flag
// does not stay set and the requests do not wait for a connection that will not come.
void ContactDataSource::connectGuarded()
{
    if (!velmor::catchAtBoundary([this] { connect(); }))
        connectionNotEstablished();
}

// ---- Entry points

void ContactDataSource::triggerSearchForContactsMatchingStrings(const QStringList& strings, std::uint64_t inputNumber)
{
    const char* const method = "triggerSearchForContactsMatchingStrings";
    traceSearchStrings(this, method, strings);

    QStringList escaped;
    escaped.reserve(strings.size());
    for (const QString& s : strings)
        escaped.append(escapedSearchStringFrom(s));
    // The length is measured after escaping, since a source may remove characters there and only
    // what remains is searched. With the default limits of 1 and 3, an empty input is dropped,
    // "jo" is held back, and "joh" is queued at once, as is "j" together with "smith".
    const auto longest = static_cast<std::size_t>(longestLength(escaped));

    if (longest < m_minimumSearchLength) {
        const QString escapedText = joinedSearchStrings(escaped);
        if (escaped.size() == 1)
            searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"search string '%@' is too short for searching", escapedText);
        else if (escaped.size() > 1)
            searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"search strings '%@' are too short for searching", escapedText);
        return;
    }
    if (longest < m_minimumImmediateSearchLength) {
        delaySearchRequestForContactsMatchingStrings(escaped, inputNumber);
        return;
    }
    // Shorter input still held back is cancelled first; otherwise its timer would queue the older
    // text behind this newer one.
    delaySearchRequestForContactsMatchingStrings(std::nullopt);
    enqueueSearchRequestForContactsMatchingStrings(escaped, inputNumber);
    runNextRequestFromSearchQueue();
}

// Unlike typed strings, the number is neither escaped nor tested for length; it is queued as
// given.
void ContactDataSource::triggerSearchForContactsWithPhoneNumber(const QString& phoneNumber, const velmor::Value& callID,
                                                                const std::shared_ptr<QKTelephonyConnection>& connection)
{
    searchTrace(this, "triggerSearchForContactsWithPhoneNumber", TraceSearchVerbose).logUsingFormat(u"aPhoneNumber=%@", phoneNumber);
    enqueueSearchRequestForContactsWithPhoneNumber(phoneNumber, callID, connection);
    runNextRequestFromSearchQueue();
}

// ---- Holding back

void ContactDataSource::delaySearchRequestForContactsMatchingStrings(const std::optional<QStringList>& strings, std::uint64_t inputNumber)
{
    const char* const method = "delaySearchRequestForContactsMatchingStrings";
    const velmor::Value previous =
        m_delayedSearchStringArray ? velmor::Value(joinedSearchStrings(*m_delayedSearchStringArray)) : velmor::Value();
    // Cancelling clears the strings, their input number and the timer together, so that no timer
    // is left running for strings that are gone.
    if (!strings) {
        searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"removing previous delayedSearchStringArray='%@'", previous);
        m_delayedSearchStringArray.reset();
        m_delayedInputNumber = 0;
        m_searchRequestDelayTimer.cancel();
        return;
    }
    const QString text = joinedSearchStrings(*strings);
    searchTrace(this, method, TraceSearchVerbose)
        .logUsingFormat(u"aSearchStringArray='%@', previous delayedSearchStringArray='%@'", text, previous);
    // The same input in other letters does not restart the wait; its answer serves the
    // newer input.
    if (m_delayedSearchStringArray &&
        QString::localeAwareCompare(text.toCaseFolded(), joinedSearchStrings(*m_delayedSearchStringArray).toCaseFolded()) == 0) {
        // Only the input number moves on: the strings keep their first spelling and the timer its
        // original end.
        m_delayedInputNumber = inputNumber;
        return;
    }

    m_delayedSearchStringArray = strings;
    m_delayedInputNumber = inputNumber;
    searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"new delayedSearchStringArray=%@", text);
    // Different input restarts the wait. With a delay of 0.25 s, "jo" at 0.00 s followed by "ja"
    // at 0.20 s queues only "ja", at about 0.45 s.
    m_searchRequestDelayTimer.cancel();
    searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"start searchRequestDelayTimer (%.0f ms)", m_searchDelay * 1000.0);
    velmor::Scheduler& scheduler = m_scheduler ? *m_scheduler : velmor::Scheduler::main();
    // The timer holds the source weakly: a pending wait does not keep a source alive, and one that
    // ends after the source is gone does nothing.
    m_searchRequestDelayTimer = scheduler.schedule(m_searchDelay, [weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->searchRequestDelayPeriodHasExpired();
    });
}

void ContactDataSource::searchRequestDelayPeriodHasExpired()
{
    m_searchRequestDelayTimer = {};
    // The held strings and their input number must be queued before the cancelling call below,
    // which resets both.
    const std::optional<QStringList> held = m_delayedSearchStringArray;
    if (held)
        enqueueSearchRequestForContactsMatchingStrings(*held, m_delayedInputNumber);
    delaySearchRequestForContactsMatchingStrings(std::nullopt);
    runNextRequestFromSearchQueue();
}

// ---- Queue

void ContactDataSource::enqueueSearchRequestForContactsMatchingStrings(const QStringList& strings, std::uint64_t inputNumber)
{
    ContactSearchRequest request;
    request.searchType = kUserInputSearch;
    request.searchStrings = strings;
    request.inputNumber = inputNumber;
    // Older typed requests are dropped before the new one is appended, as the new one would
    // otherwise be dropped with them. Without a pending connection the older requests stay and are
    // run in turn.
    if (connectionIsPending())
        dropWaitingUserInputRequests();
    enqueueSearchRequest(std::move(request));
    const QString text = joinedSearchStrings(strings);
    const int count = static_cast<int>(m_searchQueue.size());
    searchTrace(this, "enqueueSearchRequestForContactsMatchingStrings", TraceSearchVerbose)
        .logUsingFormat(u"enqueued search request '%@', [searchQueue count]=%d", text, count);
}

void ContactDataSource::enqueueSearchRequestForContactsWithPhoneNumber(const QString& phoneNumber, const velmor::Value& callID,
                                                                       const std::shared_ptr<QKTelephonyConnection>& connection)
{
    ContactSearchRequest request;
    request.searchType = kPhoneNumberSearch;
    request.searchStrings = QStringList{phoneNumber};
    request.callID = callID;
    request.connection = connection;
    // The trace text is built here because the request is moved into the queue below and its
    // fields must not be read after that.
    const QString text = QStringLiteral("{ searchType = %1; searchStrings = ( %2 ); callID = %3; connection = %4 }")
                             .arg(request.searchType, phoneNumber, callID.stringValue().value_or(QString()),
                                  connection ? connection->description() : QStringLiteral("(null)"));
    enqueueSearchRequest(std::move(request));
    const int count = static_cast<int>(m_searchQueue.size());
    searchTrace(this, "enqueueSearchRequestForContactsWithPhoneNumber", TraceSearchVerbose)
        .logUsingFormat(u"enqueued search request \"%@\", [searchQueue count]=%d", text, count);
}

void ContactDataSource::enqueueSearchRequest(ContactSearchRequest request)
{
    // Serials start at 1 and are not reused within a source, so a request can be recognised
    // whatever its place in the queue. The initial 0 of m_searchedRequestSerial matches no
    // request.
    request.serial = m_nextRequestSerial++;
    m_searchQueue.append(std::move(request));
}

void ContactDataSource::dropWaitingUserInputRequests()
{
    // Walking from the back keeps the indexes still to be visited valid when an element is
    // removed.
    for (qsizetype i = m_searchQueue.size() - 1; i >= 0; --i) {
        const ContactSearchRequest& request = m_searchQueue.at(i);
        // Phone number requests stay, and so does the request of a running search, which remains
        // in the queue until that search ends.
        if (request.searchType != kUserInputSearch || (m_activeSearchInProgress && request.serial == m_searchedRequestSerial))
            continue;
        // The text is taken before the removal, after which the reference to the request is no
        // longer valid.
        const QString text = joinedSearchStrings(request.searchStrings);
        QKLog::logSelf(this, "enqueueSearchRequestForContactsMatchingStrings")
            .logAlways(true)
            .logWithFormat(u"waiting for the connection: dropping the older search request '%@'", text);
        m_searchQueue.removeAt(i);
    }
}

// An empty queue is logged and otherwise tolerated.
void ContactDataSource::removeTopElementFromSearchQueue()
{
    const char* const method = "removeTopElementFromSearchQueue";
    if (m_searchQueue.isEmpty())
        QKLog::logSelf(this, method).logAlways(true).log(QStringLiteral("search queue is empty!"));
    else
        m_searchQueue.removeFirst();
    const int count = static_cast<int>(m_searchQueue.size());
    searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"[searchQueue count]=%d", count);
}

void ContactDataSource::dropHeadRequest(const char* method, const QString& line)
{
    // The queue gets shorter with each call, which is what lets the loop in
    // runNextRequestFromSearchQueue() continue after a bad request without meeting it again.
    removeTopElementFromSearchQueue();
    searchTrace(this, method, TraceSearch).logUsingFormat(u"%@", line);
}

void ContactDataSource::runNextRequestFromSearchQueue()
{
    const char* const method = "runNextRequestFromSearchQueue";
    // A malformed request is dropped and the next one runs, so that one bad request cannot
    // leave the requests behind it waiting.
    while (true) {
        // Tested before the empty queue, because a failed connection can clear the queue while a
        // search is still marked as running; the source must not be disconnected under that
        // search.
        if (m_activeSearchInProgress) {
            searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"search in progress, not running new search request");
            return;
        }
        if (m_searchQueue.isEmpty()) {
            searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"search queue is empty, not running new search request");
            // Each pass that finds the queue empty comes through here, whether or not a connection
            // is open, so an override of disconnect() has to cope with having nothing to close.
            // Its exceptions end here and do not reach the caller.
            if (m_dataSourceRequiresConnection) {
                searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"disconnecting");
                velmor::catchAtBoundary([this] { disconnect(); });
            }
            return;
        }

        // A copy, not a reference: the element is removed from the queue below while its strings,
        // call ID and connection are still needed for the answer.
        const ContactSearchRequest request = m_searchQueue.first();
        // This test also makes the calls of searchStrings.first() further down valid.
        if (request.searchStrings.isEmpty()) {
            dropHeadRequest(method, QStringLiteral("enqueued search request does not contain any search strings, aborting"));
            continue;
        }
        if (request.searchType.isEmpty()) {
            dropHeadRequest(method, QStringLiteral("enqueued search request does not contain a search type, aborting"));
            continue;
        }
        const bool phoneNumberSearch = request.searchType == kPhoneNumberSearch;
        if (!phoneNumberSearch && request.searchType != kUserInputSearch) {
            dropHeadRequest(
                method, QStringLiteral("enqueued search request contains an invalid search type (%1), aborting").arg(request.searchType));
            continue;
        }
        if (phoneNumberSearch && !request.connection) {
            dropHeadRequest(method, QStringLiteral("enqueued PhoneNumberSearch request does not contain a connection, aborting"));
            continue;
        }

        // The source refers to its controller weakly, so it is locked for the whole pass. Without
        // a controller there is no cached answer and the request goes on to a search.
        const std::shared_ptr<ContactSearchController> owner = controller();
        const std::optional<ContactList> cached =
            owner ? owner->cachedContactsForSearchStrings(request.searchStrings, request.searchType, this) : std::nullopt;
        // An empty cached list does not count as an answer: the source is searched again, so a
        // contact added since then can be found. A cached value exists only if there is a
        // controller, hence owner is not null inside this block.
        if (cached && !cached->isEmpty()) {
            // Removed before the answer is handed over, so that a call back into this queue during
            // the delivery does not find the same request at the head and answer it twice.
            removeTopElementFromSearchQueue();
            ContactSearchResult answer;
            answer.contactDataSource = shared_from_this();
            answer.foundContacts = *cached;
            if (phoneNumberSearch) {
                answer.phoneNumber = request.searchStrings.first();
                answer.connection = request.connection;
                owner->addResultsFromPhoneNumberSearch(answer, request.callID, false);
            } else {
                answer.searchStrings = request.searchStrings;
                // The input number goes back with the answer, which lets the controller relate it
                // to the input it came from.
                answer.inputNumber = request.inputNumber;
                owner->addResultsFromUserInputSearch(answer, false);
            }
            // No search was started, so the next request can be tried at once. With "smith" cached
            // and "jones" not, one call answers "smith", starts on "jones" and leaves whatever is
            // queued behind it waiting.
            continue;
        }

        // The request is not removed here: it stays at the head while it is searched or waits for
        // a connection. The loop has to be left for that reason, as another pass could meet the
        // same request again; the end of the search or the established connection runs the queue
        // on.
        if (phoneNumberSearch)
            startSearchForContactsWithPhoneNumber(request.searchStrings.first(), request.callID, request.connection);
        else
            startSearchForContactsMatchingStrings(request.searchStrings);
        return;
    }
}
