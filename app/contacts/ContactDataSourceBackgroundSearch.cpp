// The source's searches: starting one on a thread of its own, taking its answer back on
// the main thread, and leaving the source idle however the search ended.

#include "contacts/ContactDataSource.h"

#include "contacts/Contact.h"
#include "contacts/ContactSearchController.h"
#include "contacts/contact_search_notifications.h"
#include "contacts/contact_search_trace.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "core/exception.h"
#include "core/main_thread.h"
#include "core/notification_center.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

using namespace velmor::trace;

namespace {

// The search threads of the process. They are detached (a source dropped meanwhile must
// not wait for them) and counted, so that the application can let them finish at quit.
class RunningSearches {
public:
    static RunningSearches& instance()
    {
        static RunningSearches* const running = new RunningSearches; // threads may outlive main()
        return *running;
    }
    // The starter calls this before the thread exists, so a wait begun in between already counts
    // it. One call to ended() must follow each, from the thread's end or from threadNotStarted().
    void started()
    {
        const std::lock_guard lock(m_mutex);
        ++m_count;
    }
    void ended()
    {
        {
            const std::lock_guard lock(m_mutex);
            --m_count;
        }
        // Notified after the lock is released, so a woken waiter need not block on the mutex again
        // before it checks the count.
        m_changed.notify_all();
    }
    bool waitForNone(double seconds)
    {
        std::unique_lock lock(m_mutex);
        // Negative times count as 0, which only asks: true if no thread is running, false
        // otherwise. With 2.0 seconds and one thread that ends after half a second, it returns
        // true at that point; if the time runs out first, it returns false.
        return m_changed.wait_for(lock, std::chrono::duration<double>(std::max(seconds, 0.0)), [this] { return m_count == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

// The source's last reference may be this one: let it go on the main thread, where
// sources live, unless the application is quitting.
void letGoOnMainThread(std::shared_ptr<ContactDataSource> last)
{
    try {
        // The lambda has nothing to do; it exists to carry the reference, which goes when the
        // lambda is destroyed.
        velmor::performOnMainThread([last = std::move(last)] {}, false);
    } catch (...) {
        // This runs at the end of a thread, where an escaping exception would terminate the
        // process.
        velmor::reportAtBoundary({});
    }
}

// A thread that could not be started is no longer counted, and why is logged.
void threadNotStarted(const ContactDataSource* source, const char* method, const char16_t* format, const std::system_error& error)
{
    // No thread will count itself off, and without this a wait for none could only time out.
    RunningSearches::instance().ended();
    const QString reason = QString::fromLocal8Bit(error.what());
    QKLog::logSelf(source, method).logAlways(true).logWithFormat(format, reason);
}

} // namespace

bool ContactDataSource::waitForBackgroundSearches(double seconds)
{
    return RunningSearches::instance().waitForNone(seconds);
}

// Callers pass lambdas that refer to their own local variables, so fn must be over when this
// returns.
bool ContactDataSource::handOverToMainThread(const std::function<void()>& fn)
{
    return velmor::performOnMainThread(fn, true);
}

// A source that leaves this empty gives no answer; its request is then dropped by
// searchEndedWithoutAnswer() when the thread ends.
void ContactDataSource::backgroundSearchForContactsMatchingStrings(const QStringList&) {}

void ContactDataSource::backgroundSearchForContactsWithPhoneNumber(const ContactSearchResult&) {}

// ---- Starting

void ContactDataSource::startSearchThread(std::function<void()> body)
{
    // The constructor throws std::system_error when no thread can be had, and both callers catch
    // it to undo their bookkeeping.
    std::thread(std::move(body)).detach();
}

// On false, the start methods return before the busy flag is set or a thread is made. A source
// that needs no connection is ready at once.
bool ContactDataSource::readyToSearch(const char* method)
{
    if (!m_dataSourceRequiresConnection)
        return true;
    if (!m_dataSourceConnected) {
        // An attempt under way is left to finish; a second one is not started on top of it.
        if (connectionIsPending()) {
            searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"data source not connected but connecting");
            return false;
        }
        searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"data source not connected");
        connectGuarded();
        return false;
    }
    // A connection made with settings that have since changed is not searched; a new one is
    // requested instead.
    if (!connectionStillMatchesSettings()) {
        searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"data source connection parameters no longer valid");
        connectGuarded();
        return false;
    }
    return true;
}

void ContactDataSource::startSearchForContactsMatchingStrings(const QStringList& strings)
{
    const char* const method = "startSearchForContactsMatchingStrings";
    traceSearchStrings(this, method, strings);
    if (!readyToSearch(method))
        return;
    // Posted only once the search can go ahead, because each start must be paired with an end:
    // from the thread's Ending, or from the failed start in startBackgroundSearch().
    velmor::NotificationCenter::defaultCenter().post(kUserInputSearchStartedNotification, this);
    // The lambda runs after this method has returned, so it owns a copy of the strings and a
    // reference that keeps the source alive.
    startBackgroundSearch([self = shared_from_this(), strings] { self->backgroundSearchForContactsMatchingStrings(strings); }, true);
}

void ContactDataSource::startSearchForContactsWithPhoneNumber(const QString& phoneNumber, const velmor::Value& callID,
                                                              const std::shared_ptr<QKTelephonyConnection>& connection)
{
    const char* const method = "startSearchForContactsWithPhoneNumber";
    searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"aPhoneNumber=%@", phoneNumber);
    if (!readyToSearch(method))
        return;
    // The request travels as a result with no contacts yet, so that the call and connection are at
    // hand again when the answer is delivered.
    ContactSearchResult argument;
    argument.phoneNumber = phoneNumber;
    argument.callID = callID;
    argument.connection = connection;
    startBackgroundSearch([self = shared_from_this(), argument] { self->backgroundSearchForContactsWithPhoneNumber(argument); }, false);
}

void ContactDataSource::startBackgroundSearch(std::function<void()> search, bool userInput)
{
    // The busy flag and the searched request are set before the thread exists; whatever
    // happens from here on, searchEndedWithoutAnswer() clears them unless a completion or
    // an abort did.
    const std::uint64_t serial = m_searchQueue.isEmpty() ? 0 : m_searchQueue.first().serial;
    // Numbers the run, while the serial names the queue entry. A thread that ends late can tell by
    // it that another search has started since.
    const std::uint64_t searchNumber = ++m_searchNumber;
    m_activeSearchInProgress = true;
    m_searchedRequestSerial = serial;
    // Kept aside because the completion takes the request off the queue before it fills in the
    // answer.
    m_searchedInputNumber = m_searchQueue.isEmpty() ? 0 : m_searchQueue.first().inputNumber;

    RunningSearches::instance().started();
    try {
        startSearchThread([self = shared_from_this(), search = std::move(search), searchNumber, userInput]() mutable {
            // Runs when the thread's work is over, also when it unwinds.
            struct Ending {
                std::shared_ptr<ContactDataSource> self;
                std::uint64_t searchNumber;
                bool userInput;
                ~Ending()
                {
                    try {
                        std::shared_ptr<ContactDataSource> source = self;
                        // Also runs after a completed search, where it finds the flag down or a
                        // newer search number and changes nothing.
                        handOverToMainThread([&source, this] { source->searchEndedWithoutAnswer(searchNumber); });
                        if (userInput)
                            velmor::NotificationCenter::defaultCenter().post(kUserInputSearchEndedNotification, source.get());
                        // With this reference gone, the one moved on below can be the last, and
                        // the source is then not destroyed on the search thread.
                        self.reset();
                        letGoOnMainThread(std::move(source));
                    } catch (...) {
                        // Destructors are noexcept by default, so an exception leaving this one
                        // would terminate the process.
                        velmor::reportAtBoundary({});
                    }
                    // Comes last and outside the try, so a waiter hears of the end only after the
                    // handover, and a failed handover is still counted off.
                    RunningSearches::instance().ended();
                }
            } ending{std::move(self), searchNumber, userInput};
            velmor::catchAtBoundary(search);
            // The search holds its own reference to the source. It is dropped while Ending still
            // has one, so it cannot be the last.
            search = nullptr;
        });
    } catch (const std::system_error& error) {
        threadNotStarted(this, "startBackgroundSearch", u"could not start a search thread: %@", error);
        // Its start was announced: so is its end, or the search spinner would turn for good.
        if (userInput)
            velmor::NotificationCenter::defaultCenter().post(kUserInputSearchEndedNotification, this);
        // The body never ran, so no Ending does this. The failed request leaves the queue, and the
        // next one gets its turn.
        finishSearchOf(serial);
    }
}

// Touches neither the busy flag nor the queue, so this work can run beside a search.
void ContactDataSource::startBackgroundWork(std::function<void()> work)
{
    RunningSearches::instance().started();
    try {
        startSearchThread([self = shared_from_this(), work = std::move(work)]() mutable {
            velmor::catchAtBoundary(work);
            // Releases what the work captured, perhaps the source too, before the last reference
            // is handed over.
            work = nullptr;
            letGoOnMainThread(std::move(self));
            RunningSearches::instance().ended();
        });
    } catch (const std::system_error& error) {
        threadNotStarted(this, "startBackgroundWork", u"could not start a thread: %@", error);
    }
}

// ---- Ending

bool ContactDataSource::removeSearchedRequest(std::uint64_t serial)
{
    // The head is the searched request unless the queue was emptied meanwhile (a lost
    // connection); a request queued since then must not go in its place.
    if (!m_searchQueue.isEmpty() && m_searchQueue.first().serial == serial) {
        // Say request 4 was searched, the queue was emptied and request 5 was added: the head's
        // serial is 5, not 4, so request 5 stays.
        removeTopElementFromSearchQueue();
        return true;
    }
    searchTrace(this, "removeSearchedRequest", TraceSearchVerbose)
        .logUsingFormat(u"the searched request has already left the search queue");
    // Not an error: the callers ignore the result and end the search in the same way.
    return false;
}

void ContactDataSource::finishSearchOf(std::uint64_t serial)
{
    removeSearchedRequest(serial);
    // Must precede the next request: starting that one raises the flag again, and clearing it
    // afterwards would make a running search look idle.
    m_activeSearchInProgress = false;
    runNextRequestFromSearchQueue();
}

void ContactDataSource::searchEndedWithoutAnswer(std::uint64_t searchNumber)
{
    // If search 7 was aborted and search 8 has started, the late end of 7 sees the number 8 and
    // leaves the flag and request of 8 alone.
    if (!m_activeSearchInProgress || m_searchNumber != searchNumber)
        return; // it was completed or aborted (and maybe another search runs now)
    searchTrace(this, "searchEndedWithoutAnswer", TraceSearch).logUsingFormat(u"search ended without an answer, dropping its request");
    finishSearchOf(m_searchedRequestSerial);
}

// The thread is not stopped and the queue is left as it is; when the thread ends, it finds no
// search of its own to drop.
void ContactDataSource::searchAborted()
{
    m_activeSearchInProgress = false;
}

namespace {

void removeFaxNumbers(const ContactList& contacts)
{
    for (const auto& contact : contacts) {
        // The list is const but its contacts are shared, so the numbers vanish for every holder of
        // the same contact. Null entries are skipped.
        if (contact)
            contact->removeFaxNumbers();
    }
}

} // namespace

void ContactDataSource::searchForContactsMatchingStringsCompleted(const ContactSearchResult& result, bool addToCache)
{
    const std::uint64_t serial = m_searchedRequestSerial;
    removeSearchedRequest(serial);
    // A source whose typed answers already come without fax numbers is spared this pass over all
    // contacts on the main thread.
    if (!userInputAnswersHaveNoFaxNumbers())
        removeFaxNumbers(result.foundContacts);

    // Built afresh with defaults for absent fields, so the optionals dereferenced for the trace
    // below always hold a value.
    ContactSearchResult delivered;
    delivered.contactDataSource = shared_from_this();
    delivered.searchStrings = result.searchStrings.value_or(QStringList());
    delivered.inputNumber = m_searchedInputNumber;
    delivered.foundContacts = result.foundContacts;
    delivered.resultsAreComplete = result.resultsAreComplete.value_or(false);

    const int count = static_cast<int>(delivered.foundContacts.size());
    const QString plural = count == 1 ? QString() : QStringLiteral("s");
    const QString text = joinedSearchStrings(*delivered.searchStrings);
    const QString notComplete = *delivered.resultsAreComplete ? QString() : QStringLiteral("not ");
    searchTrace(this, "searchForContactsMatchingStringsCompleted", TraceSearch)
        .logUsingFormat(u"data source: %@, found %d contact%@ for '%@' (search is %@complete)", this, count, plural, text, notComplete);

    deliverAndRunOn([&] {
        // If the controller is gone, the answer is dropped, yet the source still becomes idle and
        // moves on. The desktop source passes addToCache as false when its snapshot was replaced
        // during the search.
        if (const auto owner = controller())
            owner->addResultsFromUserInputSearch(delivered, addToCache);
    });
}

void ContactDataSource::searchForContactsWithPhoneNumberCompleted(const ContactSearchResult& result, bool addToCache)
{
    const std::uint64_t serial = m_searchedRequestSerial;
    removeSearchedRequest(serial);
    // Done for every source here; userInputAnswersHaveNoFaxNumbers() speaks for typed searches
    // only.
    removeFaxNumbers(result.foundContacts);

    ContactSearchResult delivered;
    delivered.contactDataSource = shared_from_this();
    delivered.phoneNumber = result.phoneNumber.value_or(QString());
    delivered.connection = result.connection;
    delivered.foundContacts = result.foundContacts;
    delivered.resultsAreComplete = result.resultsAreComplete.value_or(false);

    const int count = static_cast<int>(delivered.foundContacts.size());
    const QString plural = count == 1 ? QString() : QStringLiteral("s");
    const QString notComplete = *delivered.resultsAreComplete ? QString() : QStringLiteral("not ");
    const QKTelephonyConnection* connection = delivered.connection.get();
    searchTrace(this, "searchForContactsWithPhoneNumberCompleted", TraceSearch)
        .logUsingFormat(u"data source: %@, found %d contact%@ for %@ from %@ (search is %@complete)", this, count, plural,
                        *delivered.phoneNumber, connection, notComplete);

    deliverAndRunOn([&] {
        // The call ID is taken from the search's own result, as the delivered one does not carry
        // it.
        if (const auto owner = controller())
            owner->addResultsFromPhoneNumberSearch(delivered, result.callID, addToCache);
    });
}

void ContactDataSource::deliverAndRunOn(const std::function<void()>& deliver)
{
    // The source is idle again whatever the controller does with the answer.
    struct Idle {
        ContactDataSource* source;
        // A destructor clears the flag even when the controller throws.
        ~Idle() { source->m_activeSearchInProgress = false; }
    };
    {
        // The inner scope ends before the next request is run; otherwise leaving the method would
        // clear the flag that the next search had just set.
        const Idle idle{this};
        deliver();
    }
    runNextRequestFromSearchQueue();
}
