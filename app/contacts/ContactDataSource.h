#pragma once

#include "contacts/ContactSearchRequest.h"

#include "core/object.h"
#include "core/scheduler.h"
#include "core/value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class Contact;
class ContactSearchController;

// A place in which contacts are looked up: the base of every contact source.
//
// The base class does everything but the search itself. It tests the length of typed
// input and holds short input back for `searchDelay`; keeps a first-in, first-out queue
// of requests and runs one at a time; answers a request from the controller's result
// cache when it can; connects a source that needs a connection before a burst of requests
// and disconnects it when its queue runs empty; runs each search on a thread of its own;
// takes the results back on the main thread, strips fax numbers and hands them to the
// controller.
//
// Everything here runs on the main thread except the subclass's background searches.
// Sources are shared (std::shared_ptr): a running search keeps its source alive until it
// has ended, so a source dropped meanwhile still delivers its answer. The source refers to
// its controller without keeping it alive.
//
// Contract for a concrete source:
// 1. Its initializer calls the base's and then sets what differs from the defaults: its
//    searchResultsPriority; a source that needs no connection sets
//    dataSourceRequiresConnection false and dataSourceConnected true.
// 2. It overrides backgroundSearchForContactsMatchingStrings() and
//    backgroundSearchForContactsWithPhoneNumber(). Each runs on a new thread started for
//    that one search, and must not touch the queue or the flags.
// 3. It ends each search in one of these ways, each performed on the main thread through
//    handOverToMainThread(), which waits until the main thread is done:
//    - searchForContactsMatchingStringsCompleted() with the user-input result;
//    - searchForContactsWithPhoneNumberCompleted() with the phone-number result;
//    - searchAborted() when the search failed: the request stays at the head of the queue
//      and the source sees to it itself (the LDAP source treats the connection as lost);
//    - none of these, by returning (or throwing): the request cannot be searched at all.
//      The base then drops it, clears the busy flag and runs the queue on, delivering
//      nothing. An exception is logged as "Caught exception: ...".
//    The base posts "UserInputSearchEndedNotification" afterwards, on the search thread.
// 4. When it needs a connection it overrides connect(): sets dataSourceConnecting,
//    connects without blocking the main thread, and afterwards performs
//    connectionEstablished() or connectionNotEstablished() on the main thread (an override
//    of either calls the base). disconnect() closes the connection and clears
//    dataSourceConnected; connectionParametersAreValid() answers whether the open
//    connection still matches the settings.
// 5. It overrides escapedSearchStringFrom() when its query language needs typed text
//    cleaned; requests and their results carry the escaped strings.
// 6. It overrides contactMatchesSearchStrings() (the contact matches every string, as its
//    own search would find it); contactMatchesSearchString() asks it about one non-empty
//    string. The cache derives the results of longer input from a shorter one's with
//    them, on the main thread.
// 7. A source that leaves the fax numbers out of its typed search's contacts itself, on
//    the search thread, says so with userInputAnswersHaveNoFaxNumbers(): a broad search
//    answers with thousands of contacts, which the main thread then need not go through.
class ContactDataSource : public velmor::Object, public std::enable_shared_from_this<ContactDataSource> {
public:
    ContactDataSource() = default;
    // Stops the delay timer.
    ~ContactDataSource() override;
    ContactDataSource(const ContactDataSource&) = delete;
    ContactDataSource& operator=(const ContactDataSource&) = delete;

    // ---- Life and identity
    // The defaults and an empty queue; keeps the name and the controller (null: given
    // later with setController()).
    virtual bool initWithUniqueName(const QString& uniqueName, const std::shared_ptr<ContactSearchController>& controller);
    // Unique among the sources ("macOS Contacts", "LDAP"); also names the source's area of
    // the result cache.
    const QString& uniqueName() const { return m_uniqueName; }
    // "Class \"name\" <0x...>"
    QString description() const override;
    // How the source's results rank for the caller display: lower wins.
    std::size_t searchResultsPriority() const { return m_searchResultsPriority; }
    std::shared_ptr<ContactSearchController> controller() const { return m_controller.lock(); }
    void setController(const std::shared_ptr<ContactSearchController>& controller) { m_controller = controller; }
    // Asked by the controller when it takes the source on (main thread): a source makes
    // ready, on a thread of its own, what its typed searches read, so that the first
    // letters typed do not pay for it. What it made for the controller to hold it gives
    // to keepContactsPreparedBy(). The base has nothing to prepare.
    virtual void prepareSearches() {}
    // Where the delay timer runs: the main thread's scheduler unless a test hands in its own.
    void setScheduler(velmor::Scheduler& scheduler) { m_scheduler = &scheduler; }

    std::size_t minimumSearchLength() const { return m_minimumSearchLength; }
    void setMinimumSearchLength(std::size_t length) { m_minimumSearchLength = length; }
    std::size_t minimumImmediateSearchLength() const { return m_minimumImmediateSearchLength; }
    double searchDelay() const { return m_searchDelay; }
    const std::optional<QStringList>& delayedSearchStringArray() const { return m_delayedSearchStringArray; }
    bool dataSourceRequiresConnection() const { return m_dataSourceRequiresConnection; }
    bool dataSourceConnected() const { return m_dataSourceConnected; }
    bool dataSourceConnecting() const { return m_dataSourceConnecting; }
    bool activeSearchInProgress() const { return m_activeSearchInProgress; }
    bool connectionErrorHasBeenReported() const { return m_connectionErrorHasBeenReported; }
    const QList<ContactSearchRequest>& searchQueue() const { return m_searchQueue; }

    // ---- Connection hooks (main thread)
    virtual bool connectionParametersAreValid();
    virtual void connect();
    virtual void disconnect();
    // Connected: runs the queue.
    virtual void connectionEstablished();
    // Not connected: every pending request is dropped without an answer.
    virtual void connectionNotEstablished();

    // ---- Matching, for the cache (main thread)
    virtual QString escapedSearchStringFrom(const QString& string);
    virtual bool contactMatchesSearchString(Contact& contact, const QString& string);
    virtual bool contactMatchesSearchStrings(Contact& contact, const QStringList& strings);

    // ---- Entry points of the controller (main thread)
    // Typed words: too short ones are not searched, short ones are held back for
    // searchDelay (newer input replaces them), longer ones are queued at once.
    // `inputNumber` names the controller's input they come from and travels with the
    // request to its answer (ContactSearchResult::inputNumber).
    void triggerSearchForContactsMatchingStrings(const QStringList& strings, std::uint64_t inputNumber = 0);
    // An inbound caller's number: queued at once, never held back.
    void triggerSearchForContactsWithPhoneNumber(const QString& phoneNumber, const velmor::Value& callID,
                                                 const std::shared_ptr<QKTelephonyConnection>& connection);

    // ---- Queue and flow (main thread)
    // Holds the strings back, or with null cancels what is held back.
    // The same words in other letters keep the wait running and take on `inputNumber`.
    void delaySearchRequestForContactsMatchingStrings(const std::optional<QStringList>& strings, std::uint64_t inputNumber = 0);
    void searchRequestDelayPeriodHasExpired();
    void enqueueSearchRequestForContactsMatchingStrings(const QStringList& strings, std::uint64_t inputNumber = 0);
    void enqueueSearchRequestForContactsWithPhoneNumber(const QString& phoneNumber, const velmor::Value& callID,
                                                        const std::shared_ptr<QKTelephonyConnection>& connection);
    // Runs the head of the queue: from the cache, by a search, or by connecting first.
    void runNextRequestFromSearchQueue();
    void startSearchForContactsMatchingStrings(const QStringList& strings);
    void startSearchForContactsWithPhoneNumber(const QString& phoneNumber, const velmor::Value& callID,
                                               const std::shared_ptr<QKTelephonyConnection>& connection);
    void removeTopElementFromSearchQueue();

    // ---- Completion (main thread, performed by the search thread)
    // `addToCache` false: what the source searched changed while it searched (a new
    // snapshot of its contacts), so the answer is delivered but the cache does not keep it.
    void searchForContactsMatchingStringsCompleted(const ContactSearchResult& result, bool addToCache = true);
    void searchForContactsWithPhoneNumberCompleted(const ContactSearchResult& result, bool addToCache = true);
    // The search failed: the source is idle again, its request stays at the head.
    void searchAborted();

    // Waits until every search thread of the process has ended, at most `seconds`; true
    // when none runs any more. The application calls it while quitting, after its event
    // loop ended: a search thread then hands nothing over and only finishes its search.
    static bool waitForBackgroundSearches(double seconds);

protected:
    // ---- The search itself, on a search thread of its own
    virtual void backgroundSearchForContactsMatchingStrings(const QStringList& strings);
    // `argument` holds phoneNumber, callID and connection.
    virtual void backgroundSearchForContactsWithPhoneNumber(const ContactSearchResult& argument);

    // Runs `fn` on the main thread and waits until it has run. False when it did not run
    // because the application is quitting: the search's answer is then dropped.
    static bool handOverToMainThread(const std::function<void()>& fn);

    // Runs `body` on a new detached thread; throws std::system_error when the system
    // cannot start one.
    virtual void startSearchThread(std::function<void()> body);
    // Runs `work` on a search thread that is no search: nothing is queued or announced,
    // the thread is counted with the searches (waitForBackgroundSearches()), and the
    // source is let go on the main thread. A thread that cannot start is logged.
    void startBackgroundWork(std::function<void()> work);

    // True when the source's typed searches answer without fax numbers already (made on
    // the search thread): the main thread then does not strip them again.
    virtual bool userInputAnswersHaveNoFaxNumbers() const { return false; }

    // Asked before each search on a connected source: whether the open connection still
    // matches the settings. The base asks connectionParametersAreValid().
    virtual bool connectionStillMatchesSettings() { return connectionParametersAreValid(); }

    // True while the source cannot connect before something else happens: a connect is
    // under way, or (a subclass's case) the connect lacks what it needs. Requests then
    // wait without a new connect: only the newest typed request, and every number.
    virtual bool connectionIsPending() const { return m_dataSourceConnecting; }

    // ---- Fields subclasses set in their initializer or while connecting
    std::size_t m_minimumSearchLength = 1;
    std::size_t m_minimumImmediateSearchLength = 3;
    double m_searchDelay = 0.25;
    bool m_dataSourceRequiresConnection = true;
    bool m_dataSourceConnected = false;
    bool m_dataSourceConnecting = false;
    bool m_connectionErrorHasBeenReported = false;
    std::size_t m_searchResultsPriority = 0;

private:
    void enqueueSearchRequest(ContactSearchRequest request);
    // While the source waits for its connection (an LDAP password prompt may take long),
    // only the newest typed input is worth searching: older typed requests go.
    void dropWaitingUserInputRequests();
    // True when the source may search now; otherwise the search waits for the connection
    // this starts (or one already under way) and the head request stays queued.
    bool readyToSearch(const char* method);
    // Starts the subclass's search of the head request on a new thread.
    void startBackgroundSearch(std::function<void()> search, bool userInput);
    // The search numbered `searchNumber` returned without one of its endings: drop its request.
    void searchEndedWithoutAnswer(std::uint64_t searchNumber);
    // Hands an answer over; the source is idle afterwards and its queue runs on.
    void deliverAndRunOn(const std::function<void()>& deliver);
    // The head is dropped (when it is the searched request), the source idle, the queue runs.
    void finishSearchOf(std::uint64_t serial);
    // Runs a subclass's connect(); a connect that throws is a failed connection.
    void connectGuarded();
    bool removeSearchedRequest(std::uint64_t serial);
    // Leaves a request the search cannot deal with: logged, dropped, the next one runs.
    void dropHeadRequest(const char* method, const QString& line);

    QString m_uniqueName;
    std::weak_ptr<ContactSearchController> m_controller;
    std::optional<QStringList> m_delayedSearchStringArray;
    velmor::TimerHandle m_searchRequestDelayTimer;
    bool m_activeSearchInProgress = false;
    QList<ContactSearchRequest> m_searchQueue;
    velmor::Scheduler* m_scheduler = nullptr; // null: the main thread's
    std::uint64_t m_nextRequestSerial = 1;
    std::uint64_t m_searchedRequestSerial = 0; // the request of the running search
    std::uint64_t m_searchedInputNumber = 0;   // and the input it serves
    std::uint64_t m_delayedInputNumber = 0;    // the input of the held-back strings
    std::uint64_t m_searchNumber = 0;          // counts the searches started
};
