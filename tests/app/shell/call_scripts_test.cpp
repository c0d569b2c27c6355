// Call scripts end to end: real JavaScript files run by the launcher, reached through the
// call events of a line, and the host's run() on a real process.

#include "call_events_fixture.h"

#include "shell/scripting/DesktopScriptHost.h"
#include "shell/scripting/QKAppleScriptLauncher.h"

#include "contacts/Contact.h"

#include "foundation/process_info.h"

#include "core/library_folders.h"
#include "core/trusted_file.h"

#include "captured_stderr.h"
#include "file_contents.h"
#include "foreign_group.h"
#include "qt_printers.h"
#include "trace_keys_on.h"
#include "wait_until.h"

#include <QDir>
#include <QFile>

#include <condition_variable>
#include <mutex>

namespace velmor::test {
namespace {

// Keeps what the scripts ask for, on the scripts' thread; run() of the program "block"
// waits until the test releases it (at most ten seconds).
class RecordingHost final : public ScriptHost {
public:
    // The call is recorded before any waiting, so a test can see "block" in runs() while the
    // script is still held inside this function. The result is true even when the ten seconds pass
    // without a release.
    bool run(const QString& program, const QStringList& arguments) override
    {
        std::unique_lock lock(m_mutex);
        m_runs.append(QStringList{program} + arguments);
        // wait_for gives up the mutex while it sleeps, so runs() and release() still get through
        // from the test's thread. The predicate covers a release that came before the wait as well
        // as spurious wake-ups.
        if (program == u"block")
            m_wake.wait_for(lock, std::chrono::seconds(10), [this] { return m_released; });
        return true;
    }
    bool openUrl(const QString& url) override
    {
        std::lock_guard lock(m_mutex);
        m_urls.append(url);
        return true;
    }

    // Returns a copy made under the lock, so a test can poll it while a script is still appending.
    QList<QStringList> runs() const // program first, then its arguments
    {
        std::lock_guard lock(m_mutex);
        return m_runs;
    }
    QStringList urls() const
    {
        std::lock_guard lock(m_mutex);
        return m_urls;
    }
    // Forgets the recorded runs but keeps the URLs and the released state, so a "block" after
    // release() still passes straight through.
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_runs.clear();
    }
    // The flag is set under the mutex so that a script about to wait cannot miss it. The inner
    // scope ends before the notification, which lets the woken thread take the mutex at once.
    // Nothing sets the flag back: a test that needs a second blocking phase needs a new host.
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
    }

private:
    // Guards the two lists and the flag, which the scripts' thread and the test's thread both use.
    // It is mutable because the const getters lock it too.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    QList<QStringList> m_runs;
    QStringList m_urls;
    bool m_released = false;
};

// Each handler reports its name and its parameters.
const char* const kAllHandlers = R"JS(
function report(name, args) { run(name, Array.prototype.slice.call(args)); }
function incoming() { report("incoming", arguments); }
function acceptedIncoming() { report("acceptedIncoming", arguments); }
function contactFound() { report("contactFound", arguments); }
function outgoing() { report("outgoing", arguments); }
function acceptedOutgoing() { report("acceptedOutgoing", arguments); }
function cleared() { report("cleared", arguments); openUrl("https://example.org/call?id=1"); }
)JS";

// Couples a real launcher with a recording host: tests ask for handlers through call(), wait with
// idle() or waitUntil(), then compare what the host recorded and what went to stderr.
class CallScriptsTest : public CallEventsFixture {
protected:
    CallScriptsTest()
    {
        setScriptRunnerPath(QStringLiteral(VELMOR_PROGRAM_BUNDLE "/velmor-script-runner"));
        host = std::make_shared<RecordingHost>();
        // The time limit is short so that the endless loop in the failure test ends quickly. That
        // test also expects the figure in the log text, "stopped after 300 ms", so the two must
        // change together.
        realLauncher = std::make_shared<QKAppleScriptLauncher>(host, ScriptLimits{std::chrono::milliseconds(300)});
    }
    // A test that leaves early through a failed ASSERT may still have a script held in "block".
    // Releasing it here, before the members are destroyed, lets that script go on instead of
    // sitting out its ten seconds.
    ~CallScriptsTest() override
    {
        host->release();
        setScriptRunnerPath({});
    }

    // Until the launcher has worked its queue off.
    bool idle(QKAppleScriptLauncher& launcher) const
    {
        // Both conditions are needed: the last handler can still be running after the queue is
        // empty, and a running handler says nothing about those behind it.
        return waitUntil([&] { return !launcher.scriptIsRunning() && launcher.queuedCount() == 0; }, 20);
    }

    // A script file of the user's, mode 0600 in a private folder.
    QString writeScript(const QString& name, const QByteArray& source)
    {
        // The mode is set explicitly after writing, so the process's umask does not decide whether
        // the launcher accepts the file. A second call with the same name replaces the script.
        const QString path = scriptFolder.filePath(name);
        writeFile(path, source);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path;
    }

    // Returns without waiting for the script, so a test has to wait before it reads the host or
    // the log.
    void call(const QString& path, const QString& handler, const QStringList& arguments = {})
    {
        realLauncher->callScriptWithURL(path, handler, arguments);
    }

    // Shared with the launcher: the scripts write to it from their thread while the test keeps it
    // for reading and releasing.
    std::shared_ptr<RecordingHost> host;
    std::shared_ptr<QKAppleScriptLauncher> realLauncher;
};

TEST_F(CallScriptsTest, EachHandlerGetsItsParametersInOrder)
{
    // The application delegate with the real launcher.
    connection->setDelegate(nullptr);
    // The search and the caller cards are put in before init() receives the services, so the
    // contact lookup for the ringing number is answered from what the test places in
    // search->cached.
    ShellServices s = services();
    s.contactSearch = search;
    s.callerCards = cards;
    controller = std::make_shared<AppController>();
    AppController::Platform platform;
    platform.application = &application;
    platform.alerts = alerts;
    platform.runningInstances = instances;
    // This is the one scripting part the controller gets: its call events reach the files through
    // the same launcher that the other tests call directly.
    platform.scriptLauncher = realLauncher;
    ASSERT_TRUE(controller->init(s, std::move(platform)));
    controller->setMainMenu(loadMainMenu());
    controller->applicationWillFinishLaunching();
    controller->applicationDidFinishLaunching();
    // The controller becomes the delegate after both launch steps, so no line event reaches it
    // half started.
    connection->setDelegate(controller);
    // The setting holds the full path of the script. It has to be in place before the first event
    // below, because the events are what call the handlers.
    defaults().setObject(QStringLiteral("ActiveCallScript"), Value(writeScript(QStringLiteral("all.js"), kAllHandlers)));
    auto found = Contact::contactWithNameNumberUidSourceTypeDataSource(QStringLiteral("Erin"), QStringLiteral("030999"),
                                                                       QStringLiteral("e"), ContactSourceUnknownCaller, nullptr);
    search->cached = {found};

    const QString own = connection->own;
    // The answering device tells the two directions apart: the inbound call is answered by the own
    // number and leads to acceptedIncoming, the outbound one by the remote number and leads to
    // acceptedOutgoing. The first call is cleared before the second starts.
    ring(QStringLiteral("+4930999"));
    connection->handleEstablishedCallWithAnsweringDevice(own, QStringLiteral("+4930999"), own);
    connection->handleConnectionClearedForMonitoredDevice(own);
    connection->handleOriginatedCallForCallingDevice(own, QStringLiteral("+4930555"));
    connection->handleEstablishedCallWithAnsweringDevice(QStringLiteral("+4930555"), own, QStringLiteral("+4930555"));

    const QString office = QStringLiteral("Office");
    // The order is part of the check. contactFound comes between incoming and acceptedIncoming, so
    // the lookup's result is reported before the call is answered. Each entry starts with the
    // handler's name, which report() passes as the program.
    const QList<QStringList> expected = {
        {QStringLiteral("incoming"), office, QStringLiteral("f10 +4930999"), QStringLiteral("1")},
        // The organisation of a caller without a contact is empty; the count stays six.
        {QStringLiteral("contactFound"), office, QStringLiteral("f10 +4930999"), QStringLiteral("1"), QStringLiteral("Erin"), QString(),
         QStringLiteral("Unknown Caller")},
        {QStringLiteral("acceptedIncoming"), office, QStringLiteral("f10 +4930999"), QStringLiteral("1")},
        {QStringLiteral("cleared"), office},
        {QStringLiteral("outgoing"), office, QStringLiteral("f10 +4930555")},
        {QStringLiteral("acceptedOutgoing"), office, QStringLiteral("f10 +4930555")},
    };
    // The handlers run on another thread, so the events above return before the recordings are
    // complete. Waiting for the count first lets the comparison below show the differing entries
    // if an order or a parameter is wrong.
    ASSERT_TRUE(waitUntil([&] { return host->runs().size() == expected.size() && !host->urls().isEmpty(); }));
    EXPECT_EQ(host->runs(), expected);
    EXPECT_EQ(host->urls(), QStringList{QStringLiteral("https://example.org/call?id=1")});
    EXPECT_TRUE(idle(*realLauncher));
}

TEST_F(CallScriptsTest, FailuresAreLoggedAndTheQueueGoesOn)
{
    // The good script echoes its argument, so a recorded run shows both that it was reached and
    // that its parameter arrived. Of the bad ones, partial.js is valid JavaScript that merely
    // lacks the handler asked for.
    const QString good = writeScript(QStringLiteral("good.js"), "function cleared(line) { run('ran', [line]); }\n");
    const QString partial = writeScript(QStringLiteral("partial.js"), "function incoming() {}\n");
    const QString broken = writeScript(QStringLiteral("broken.js"), "function cleared( {\n");
    const QString looping = writeScript(QStringLiteral("loop.js"), "function cleared() { for (;;) {} }\n");
    const QString throwing = writeScript(QStringLiteral("throw.js"), "function cleared() { throw new Error('boom'); }\n");

    struct Case {
        const char* what;
        QString path;
        QString loggedAlways; // empty: nothing written without the trace key
    };
    // The last path is not written by anything, so it exercises a failing read, while broken.js is
    // read but fails to parse. Both are logged with the same words.
    const QList<Case> cases = {
        {"missing function", partial, QString()},
        {"does not parse", broken, QStringLiteral("cannot be loaded")},
        {"loops", looping, QStringLiteral("stopped after 300 ms")},
        {"throws", throwing, QStringLiteral("error executing script at")},
        {"missing file", scriptFolder.filePath(QStringLiteral("gone.js")), QStringLiteral("cannot be loaded")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The host is shared by all cases; without this, the run of the previous case would still
        // be in the list and the comparison with a single entry would fail.
        host->clear();
        CapturedStderr log;
        // The failing call is queued first and the good one right behind it. The good script's run
        // is therefore the proof that the failure did not stop the queue.
        call(c.path, QStringLiteral("cleared"), {QStringLiteral("Office")});
        call(good, QStringLiteral("cleared"), {QStringLiteral("Office")});
        ASSERT_TRUE(idle(*realLauncher));
        EXPECT_EQ(host->runs(), (QList<QStringList>{{QStringLiteral("ran"), QStringLiteral("Office")}}));
        // A script need not implement every handler, so a missing one leaves no line that names
        // the file. Each real failure gives exactly one line, not one per stage.
        if (c.loggedAlways.isEmpty())
            EXPECT_TRUE(log.linesContaining(c.path).isEmpty()) << log.text().toStdString();
        else
            EXPECT_EQ(log.linesContaining(c.loggedAlways).size(), 1) << log.text().toStdString();
    }

    // With the trace key on, the same missing handler does get a line. The object is a local that
    // stays alive until the end of the test, past the call and the wait.
    const TraceKeysOn traceKeys({QStringLiteral("TraceAppleScript")});
    CapturedStderr traced;
    call(partial, QStringLiteral("cleared"));
    ASSERT_TRUE(idle(*realLauncher));
    EXPECT_EQ(traced.linesContaining(QStringLiteral("does not implement the 'cleared' handler")).size(), 1);
}

TEST_F(CallScriptsTest, ScriptsOthersCouldHaveWrittenAreRefused)
{
    const QString open = writeScript(QStringLiteral("open.js"), "function cleared() { run('ran', []); }\n");
    // Adds one bit to the mode writeScript() gave, turning 0600 into 0602. The source itself is
    // valid and would record "ran", so an empty list of runs can only come from the refusal.
    QFile::setPermissions(open, QFile::permissions(open) | QFileDevice::WriteOther);
    CapturedStderr log;
    call(open, QStringLiteral("cleared"));
    ASSERT_TRUE(idle(*realLauncher));
    EXPECT_TRUE(host->runs().isEmpty());
    // The log has to give the outcome and its reason, each once.
    EXPECT_EQ(log.linesContaining(QStringLiteral("cannot be loaded")).size(), 1);
    EXPECT_EQ(log.linesContaining(QStringLiteral("writable")).size(), 1) << log.text().toStdString();
}

TEST_F(CallScriptsTest, ScriptsInAFolderItsGroupMayWriteAreRefused)
{
    const QString path = writeScript(QStringLiteral("shared.js"), "function cleared() { run('ran', []); }\n");
    const QString folder = scriptFolder.path();
    // The folder must belong to a group other than the user's own private one for this case to
    // mean anything. Where the user has no such group, the test is skipped rather than failed.
    if (!giveToForeignGroup(folder))
        GTEST_SKIP() << "the user belongs to no group but its own private one";
    // The script stays at 0600 and only its folder opens up. Whoever may write to a folder can
    // replace the files in it, so the file's own mode is not enough to accept it.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::WriteGroup | QFileDevice::ExeGroup));
    CapturedStderr log;
    call(path, QStringLiteral("cleared"));
    ASSERT_TRUE(idle(*realLauncher));
    EXPECT_TRUE(host->runs().isEmpty());
    EXPECT_EQ(log.linesContaining(QStringLiteral("writable by its group")).size(), 1) << log.text().toStdString();
}

// A script that waits keeps neither the caller nor the main thread waiting; the handlers
// asked for meanwhile run after it, in the order they were asked for.
TEST_F(CallScriptsTest, ScriptsRunOffTheMainThreadInTheOrderAskedFor)
{
    // The incoming handler makes two calls so that "after" shows when the handler as a whole has
    // ended, not just its blocking step.
    const QString path = writeScript(QStringLiteral("blocking.js"), "function incoming(n) { run('block', [n]); run('after', [n]); }\n"
                                                                    "function cleared(n) { run('cleared', [n]); }\n");
    call(path, QStringLiteral("incoming"), {QStringLiteral("1")});
    // Once "block" is recorded, the script is known to be inside the host's run(). From here until
    // release() the state is fixed and the checks below do not depend on timing.
    ASSERT_TRUE(waitUntil([&] { return !host->runs().isEmpty(); }));
    EXPECT_TRUE(realLauncher->scriptIsRunning());
    call(path, QStringLiteral("cleared"), {QStringLiteral("first")});
    call(path, QStringLiteral("cleared"), {QStringLiteral("second")});
    // The running handler is not counted as queued: one is running and two wait.
    EXPECT_EQ(realLauncher->queuedCount(), 2);
    EXPECT_EQ(host->runs().size(), 1);

    host->release();
    ASSERT_TRUE(idle(*realLauncher));
    // "after" comes before the first "cleared", so a queued handler does not slip in while another
    // one is halfway through.
    const QList<QStringList> expected = {
        {QStringLiteral("block"), QStringLiteral("1")},
        {QStringLiteral("after"), QStringLiteral("1")},
        {QStringLiteral("cleared"), QStringLiteral("first")},
        {QStringLiteral("cleared"), QStringLiteral("second")},
    };
    EXPECT_EQ(host->runs(), expected);
}

// A script whose memory grows without end is stopped at the memory bound, long before its
// time limit; the next handler runs.
TEST_F(CallScriptsTest, AScriptIsStoppedAtItsMemoryBound)
{
    // Each round keeps another string of 1,048,576 characters and a number, so nothing can be
    // collected. The empty inner loop spends time between the rounds, which makes the growth
    // gradual.
    const QString greedy = writeScript(QStringLiteral("greedy.js"), "function cleared() {\n"
                                                                    "  var kept = [];\n"
                                                                    "  for (;;) {\n"
                                                                    "    kept.push('x'.repeat(1 << 20) + kept.length);\n"
                                                                    "    for (var i = 0; i < 300000; i++) {}\n"
                                                                    "  }\n"
                                                                    "}\n");
    const QString good = writeScript(QStringLiteral("good.js"), "function cleared(line) { run('ran', [line]); }\n");
    // The bound is 64 << 20 = 67,108,864 bytes, logged as 64 MB. The time limit is three seconds
    // instead of the fixture's 300 ms, so that the memory bound is reached first.
    QKAppleScriptLauncher bounded(host, ScriptLimits{std::chrono::seconds(3), std::int64_t{64} << 20});
    CapturedStderr log;
    bounded.callScriptWithURL(greedy, QStringLiteral("cleared"), {});
    bounded.callScriptWithURL(good, QStringLiteral("cleared"), {QStringLiteral("Office")});
    ASSERT_TRUE(idle(bounded));
    // The text names the memory bound, which tells this stop apart from one by the time limit.
    EXPECT_EQ(log.linesContaining(QStringLiteral("stopped when its memory grew beyond 64 MB")).size(), 1) << log.text().toStdString();
    EXPECT_EQ(host->runs(), (QList<QStringList>{{QStringLiteral("ran"), QStringLiteral("Office")}}));
}

// A script that opens URLs in a loop opens a handful per run; the rest are dropped with
// one log line for the run.
TEST_F(CallScriptsTest, ARunOpensAHandfulOfUrls)
{
    // run() comes after the loop, so its recording shows that refused URLs do not end the script.
    const QString path = writeScript(QStringLiteral("flood.js"), "function cleared(line) {\n"
                                                                 "  for (var i = 0; i < 1000; i++) openUrl('https://example.org/' + i);\n"
                                                                 "  run('ran', [line]);\n"
                                                                 "}\n");
    CapturedStderr log;
    // Two runs show that the allowance starts afresh for each run instead of being used up over
    // the launcher's life.
    call(path, QStringLiteral("cleared"), {QStringLiteral("first")});
    call(path, QStringLiteral("cleared"), {QStringLiteral("second")});
    ASSERT_TRUE(idle(*realLauncher));
    EXPECT_EQ(host->runs(),
              (QList<QStringList>{{QStringLiteral("ran"), QStringLiteral("first")}, {QStringLiteral("ran"), QStringLiteral("second")}}));
    // The first five of each run get through, numbers 0 to 4, so both runs together give the same
    // five twice. The other 1000 - 5 = 995 are the figure in the log line, one line per run.
    QStringList opened;
    for (int i = 0; i < 5; ++i)
        opened.append(QStringLiteral("https://example.org/%1").arg(i));
    EXPECT_EQ(host->urls(), opened + opened);
    EXPECT_EQ(log.linesContaining(QStringLiteral("asked to open 995 URLs more than it may")).size(), 2) << log.text().toStdString();
}

// While a script waits, the calls asked for meanwhile queue up to the bound, by count or
// by bytes; the rest are dropped with one log line, and those queued run in order.
TEST_F(CallScriptsTest, TheQueueOfWaitingCallsIsBounded)
{
    // The handler reports just the first eight characters, which identify a call without recording
    // the long padding of the second case.
    const QString path = writeScript(QStringLiteral("queue.js"), "function incoming() { run('block', []); }\n"
                                                                 "function cleared(n) { run('cleared', [n.substring(0, 8)]); }\n");
    struct Case {
        const char* what;
        qsizetype argumentLength;
        qsizetype calls;
        qsizetype queued;
    };
    // A QString takes two bytes per UTF-16 unit, so an argument of this length uses about two
    // fifths of the byte bound. Two calls take four fifths; a third would make six fifths and is
    // dropped, hence the 2 in the second case.
    const qsizetype large = QKAppleScriptLauncher::kMaxQueuedBytes / 5; // bytes: two UTF-16 units each
    // Each case reaches one bound well before the other: short arguments go ten calls over the
    // count, and ten long ones are few in number but too large together.
    const QList<Case> cases = {
        {"by count", 8, QKAppleScriptLauncher::kMaxQueuedCalls + 10, QKAppleScriptLauncher::kMaxQueuedCalls},
        {"by bytes", large, 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new host for each case, because a released one would no longer hold the script and the
        // queue would drain while it is being filled.
        auto waiting = std::make_shared<RecordingHost>();
        QKAppleScriptLauncher launcher(waiting);
        CapturedStderr log;
        launcher.callScriptWithURL(path, QStringLiteral("incoming"), {});
        // The blocking handler must have left the queue before filling starts; otherwise it would
        // take up one of the places counted below.
        ASSERT_TRUE(waitUntil([&] { return !waiting->runs().isEmpty(); }));
        QList<QStringList> expected = {{QStringLiteral("block")}};
        for (qsizetype i = 0; i < c.calls; ++i) {
            // The number is padded with zeros to eight digits and then with dots to the wanted
            // length. Call 3 of the first case is "00000003" with no dots, and in the second the
            // same digits are followed by a long row of them. The script's substring gives back
            // the digits.
            const QString number = QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0'));
            launcher.callScriptWithURL(path, QStringLiteral("cleared"), {number.leftJustified(c.argumentLength, u'.')});
            // The calls asked for first keep their places and later ones are turned away, so the
            // expected runs are the numbers from 0 up to the bound.
            if (i < c.queued)
                expected.append({QStringLiteral("cleared"), number});
        }
        EXPECT_EQ(launcher.queuedCount(), c.queued);
        // Ten calls are dropped in the first case and eight in the second, yet each gives a single
        // line.
        EXPECT_EQ(log.linesContaining(QStringLiteral("further calls are dropped")).size(), 1) << log.text().toStdString();
        waiting->release();
        ASSERT_TRUE(idle(launcher));
        EXPECT_EQ(waiting->runs(), expected);
    }
}

// The scripts the program ships, built in and among its extras: each is trusted, loads,
// and its handlers run to their end.
TEST_F(CallScriptsTest, TheShippedScriptsLoadAndRun)
{
    // Listing a folder that does not exist gives an empty list without an error. The minimum count
    // keeps the test from passing with nothing examined.
    QStringList files;
    for (const char* folder : {VELMOR_PROGRAM_BUNDLE "/Resources/Scripts", VELMOR_PROGRAM_BUNDLE "/Extras/Scripts"})
        for (const QFileInfo& file : QDir(QString::fromUtf8(folder)).entryInfoList({QStringLiteral("*.js")}, QDir::Files))
            files.append(file.filePath());
    ASSERT_GE(files.size(), 3) << "no scripts in the program's bundle";
    // The first entry is the handler's name and the rest are its parameters, with the same counts
    // as the application passes, including the empty organisation in contactFound.
    const QList<QStringList> handlers = {
        {QStringLiteral("incoming"), QStringLiteral("Office"), QStringLiteral("+4930999"), QStringLiteral("1")},
        {QStringLiteral("acceptedIncoming"), QStringLiteral("Office"), QStringLiteral("+4930999"), QStringLiteral("1")},
        {QStringLiteral("contactFound"), QStringLiteral("Office"), QStringLiteral("+4930999"), QStringLiteral("1"), QStringLiteral("Erin"),
         QString(), QStringLiteral("Unknown Caller")},
        {QStringLiteral("outgoing"), QStringLiteral("Office"), QStringLiteral("+4930555")},
        {QStringLiteral("acceptedOutgoing"), QStringLiteral("Office"), QStringLiteral("+4930555")},
        {QStringLiteral("cleared"), QStringLiteral("Office")},
    };
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        // The launcher is bypassed here: the file is read through the trust check and run
        // directly, so a failure carries its reason or message into the test output.
        const TrustedFileRead file = readTrustedFile(path);
        ASSERT_EQ(file.status, TrustedFileRead::Status::Read) << file.reason.toStdString();
        for (const QStringList& handler : handlers) {
            const ScriptRun run =
                runScriptFunction(QString::fromUtf8(file.contents), path, handler.first(), handler.mid(1), *host, ScriptLimits());
            // A shipped script may implement just some of the handlers, so a missing function is
            // accepted. A parse error, an exception or a stop at a limit is not.
            EXPECT_TRUE(run.status == ScriptRun::Status::Completed || run.status == ScriptRun::Status::NoSuchFunction)
                << handler.first().toStdString() << ": " << run.message.toStdString();
        }
    }
    // The recording host starts no process and opens no URL, so these two checks show what the
    // scripts asked for. In the URL the plus sign of the number is percent-encoded as %2B.
    EXPECT_TRUE(host->runs().contains(QStringList{QStringLiteral("notify-send"), QStringLiteral("--app-name=Velmor"),
                                                  QStringLiteral("Incoming call on Office"), QStringLiteral("+4930999")}));
    EXPECT_TRUE(host->urls().contains(QStringLiteral("tel:%2B4930999")));
}

TEST_F(CallScriptsTest, RunPassesArgumentsWithoutAShell)
{
    const QString out = scriptFolder.filePath(QStringLiteral("args.txt"));
    // With sh -c, the first argument after the command text becomes $0 and the others become "$@".
    // The output path is thus the redirection's target, and printf writes each of the four
    // remaining arguments on its own line. The backslashes are halved twice, by C++ and by
    // JavaScript, so printf receives \n.
    const QString path = writeScript(
        QStringLiteral("run.js"),
        "function cleared(out) {\n"
        "  run('/bin/sh', ['-c', 'printf \"%s\\\\n\" \"$@\" > \"$0\"', out, 'two words', 'it\\'s \"quoted\"', '$(touch x)', '; ls']);\n"
        "}\n");
    QKAppleScriptLauncher desktop(std::make_shared<DesktopScriptHost>());
    desktop.callScriptWithURL(path, QStringLiteral("cleared"), {out});
    // The test waits for the file, not for the launcher, since the shell's output is what matters.
    // Four newlines mean that all four arguments have been written.
    ASSERT_TRUE(waitUntil([&] { return readFile(out).count('\n') == 4; }));
    // The substitution and the semicolon arrive as plain text, and the quotes and the space stay
    // within their arguments: no shell has interpreted the list on its way to the process.
    EXPECT_EQ(QString::fromUtf8(readFile(out)), QStringLiteral("two words\nit's \"quoted\"\n$(touch x)\n; ls\n"));
}

TEST_F(CallScriptsTest, ScriptListOffersTrustedFoldersOnly)
{
    const QString sub = QKFoundation::appSpecificLibrarySubpath();
    // Makes the Scripts folder of one domain with mode 0700, so that both start out acceptable and
    // the change to the local one below is the single difference.
    const auto scriptsOf = [&sub](LibraryDomain domain) {
        const QString folder = *LibraryFolders::path(LibraryFolder::ApplicationSupport, domain, sub) + QStringLiteral("/Scripts");
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return folder;
    };
    const QString builtIn = resourcesFolder() + QStringLiteral("/Scripts");
    QDir().mkpath(builtIn);
    const QString user = scriptsOf(LibraryDomain::User);
    const QString local = scriptsOf(LibraryDomain::Local);
    // The hidden file lies in a folder that is accepted, so its absence from the list comes from
    // its name and not from the folder.
    for (const QString& file : QStringList{builtIn + QStringLiteral("/beta.js"), builtIn + QStringLiteral("/.hidden.js"),
                                           user + QStringLiteral("/Alpha.js"), local + QStringLiteral("/gamma.js")})
        writeFile(file, "function cleared() {}\n");
    // Opening the folder to others excludes gamma.js although the file itself is unchanged.
    QFile::setPermissions(local, QFile::permissions(local) | QFileDevice::WriteOther);

    CapturedStderr log;
    // A built-in script is listed by its bare name and a user's script by its full path. Alpha.js
    // comes before beta.js.
    EXPECT_EQ(controller->availableScriptFiles(), (QStringList{user + QStringLiteral("/Alpha.js"), QStringLiteral("beta.js")}));
    EXPECT_EQ(log.linesContaining(QStringLiteral("are not offered")).size(), 1) << log.text().toStdString();
}

} // namespace
} // namespace velmor::test
