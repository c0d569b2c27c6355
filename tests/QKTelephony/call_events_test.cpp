// The call-event operations: one notification per event, seen by the delegate first and
// then by the observers, with the devices under their keys; and the capability flags.

#include "telephony_test_support.h"

#include "QKTelephony/QKTelephonyNotifications.h"

#include "core/exception.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velmor;
using namespace velmor::test;
using namespace Qt::StringLiterals;

namespace {

using Device = std::optional<QString>;
// Stands for an argument that was not given. An empty string is a different value:
// establishedWithoutCalledDevice passes one as the calling device and expects it to stay in the
// dictionary, while the missing called device has no entry.
const Device none = std::nullopt;

// One row of the event table: the call that reports an event to a connection, and what has to come
// out of it at the delegate and at the observer.
struct EventCase {
    // Becomes the last part of the gtest name, so it must be unique in the table and consist of
    // letters, digits and underscores.
    const char* label;
    std::function<void(QKTelephonyConnection&)> report;
    QString notification;
    QString delegateOperation;
    // The complete dictionary, not a selection: it is compared as a whole, so an entry too many
    // fails the test just like a missing one.
    Dictionary userInfo;
};

// Builds the text that a RecordingDelegate is expected to log for one of its callbacks. For
// example, "connectionDidClose" becomes "delegate:connectionDidClose", which can be compared
// directly with the who of a log entry.
QString operation(const char* name)
{
    return u"delegate:"_s + QString::fromLatin1(name);
}

// The rows with missing arguments pin down two different rules. Delivered and queued events keep
// every key and put an empty string where a device is missing. In the other events the entries
// stop at the first missing argument, in the order of the parameters: a diverted event with 201,
// none and 203 keeps only the monitored device 201 and drops the destination 203 as well, and an
// error without a message has no entries although its request is known.
const EventCase eventCases[] = {
    {"callStateChanged",
     [](QKTelephonyConnection& c) { c.handleChangeOfConnectionCallState(); },
     QKConnectionCallStateChangedNotification,
     operation("connectionCallStateChanged"),
     {}},
    {"closing",
     [](QKTelephonyConnection& c) { c.handleClosingOfConnection(); },
     QKConnectionDidCloseNotification,
     operation("connectionDidClose"),
     {}},
    {"error",
     [](QKTelephonyConnection& c) { c.handleError(u"busy"_s, u"MAKECALL 12"_s); },
     QKErrorReceivedNotification,
     operation("connectionReceivedError"),
     {{u"errorMessage"_s, u"busy"_s}, {u"request"_s, u"MAKECALL 12"_s}}},
    {"errorWithoutRequest",
     [](QKTelephonyConnection& c) { c.handleError(u"busy"_s, none); },
     QKErrorReceivedNotification,
     operation("connectionReceivedError"),
     {{u"errorMessage"_s, u"busy"_s}}},
    {"errorWithoutMessage",
     [](QKTelephonyConnection& c) { c.handleError(none, u"MAKECALL 12"_s); },
     QKErrorReceivedNotification,
     operation("connectionReceivedError"),
     {}},
    {"failedLogin",
     [](QKTelephonyConnection& c) { c.handleFailedLogin(); },
     QKLoginFailedNotification,
     operation("connectionLoginFailed"),
     {}},
    {"successfulLogin",
     [](QKTelephonyConnection& c) { c.handleSuccessfulLogin(); },
     QKLoginSuccessfulNotification,
     operation("connectionDidLogin"),
     {}},
    {"cleared",
     [](QKTelephonyConnection& c) { c.handleConnectionClearedForMonitoredDevice(u"201"_s); },
     QKConnectionClearedEventNotification,
     operation("connectionReceivedConnectionClearedEvent"),
     {{u"monitoredDevice"_s, u"201"_s}}},
    {"clearedWithoutDevice",
     [](QKTelephonyConnection& c) { c.handleConnectionClearedForMonitoredDevice(none); },
     QKConnectionClearedEventNotification,
     operation("connectionReceivedConnectionClearedEvent"),
     {}},
    {"delivered",
     [](QKTelephonyConnection& c) { c.handleDeliveredCallWithAlertingDevice(u"201"_s, u"+4930123"_s, u"200"_s); },
     QKDeliveredEventNotification,
     operation("connectionReceivedDeliveredEvent"),
     {{u"alertingDevice"_s, u"201"_s}, {u"callingDevice"_s, u"+4930123"_s}, {u"calledDevice"_s, u"200"_s}}},
    {"deliveredWithoutCaller",
     [](QKTelephonyConnection& c) { c.handleDeliveredCallWithAlertingDevice(u"201"_s, none, u"200"_s); },
     QKDeliveredEventNotification,
     operation("connectionReceivedDeliveredEvent"),
     {{u"alertingDevice"_s, u"201"_s}, {u"callingDevice"_s, u""_s}, {u"calledDevice"_s, u"200"_s}}},
    {"deliveredWithoutAnyDevice",
     [](QKTelephonyConnection& c) { c.handleDeliveredCallWithAlertingDevice(none, none, none); },
     QKDeliveredEventNotification,
     operation("connectionReceivedDeliveredEvent"),
     {{u"alertingDevice"_s, u""_s}, {u"callingDevice"_s, u""_s}, {u"calledDevice"_s, u""_s}}},
    {"diverted",
     [](QKTelephonyConnection& c) { c.handleDivertedCallWithMonitoredDevice(u"201"_s, u"202"_s, u"203"_s); },
     QKDivertedEventNotification,
     operation("connectionReceivedDivertedEvent"),
     {{u"monitoredDevice"_s, u"201"_s}, {u"divertingDevice"_s, u"202"_s}, {u"newDestination"_s, u"203"_s}}},
    {"divertedWithoutDivertingDevice",
     [](QKTelephonyConnection& c) { c.handleDivertedCallWithMonitoredDevice(u"201"_s, none, u"203"_s); },
     QKDivertedEventNotification,
     operation("connectionReceivedDivertedEvent"),
     {{u"monitoredDevice"_s, u"201"_s}}},
    {"established",
     [](QKTelephonyConnection& c) { c.handleEstablishedCallWithAnsweringDevice(u"201"_s, u"+4930123"_s, u"200"_s); },
     QKEstablishedEventNotification,
     operation("connectionReceivedEstablishedEvent"),
     {{u"answeringDevice"_s, u"201"_s}, {u"callingDevice"_s, u"+4930123"_s}, {u"calledDevice"_s, u"200"_s}}},
    {"establishedWithoutCalledDevice",
     [](QKTelephonyConnection& c) { c.handleEstablishedCallWithAnsweringDevice(u"201"_s, u""_s, none); },
     QKEstablishedEventNotification,
     operation("connectionReceivedEstablishedEvent"),
     {{u"answeringDevice"_s, u"201"_s}, {u"callingDevice"_s, u""_s}}},
    {"initiated",
     [](QKTelephonyConnection& c) { c.handleInitiatedCallForMonitoredDevice(u"201"_s); },
     kQKInitiatedEventNotification,
     operation("connectionReceivedInitiatedEvent"),
     {{u"monitoredDevice"_s, u"201"_s}}},
    {"originated",
     [](QKTelephonyConnection& c) { c.handleOriginatedCallForCallingDevice(u"201"_s, u"0301234"_s); },
     kQKOriginatedEventNotification,
     operation("connectionReceivedOriginatedEvent"),
     {{u"callingDevice"_s, u"201"_s}, {u"calledDevice"_s, u"0301234"_s}}},
    {"originatedWithoutCallingDevice",
     [](QKTelephonyConnection& c) { c.handleOriginatedCallForCallingDevice(none, u"0301234"_s); },
     kQKOriginatedEventNotification,
     operation("connectionReceivedOriginatedEvent"),
     {}},
    {"originatedWithoutCalledDevice",
     [](QKTelephonyConnection& c) { c.handleOriginatedCallForCallingDevice(u"201"_s, none); },
     kQKOriginatedEventNotification,
     operation("connectionReceivedOriginatedEvent"),
     {{u"callingDevice"_s, u"201"_s}}},
    {"queued",
     [](QKTelephonyConnection& c) { c.handleQueuedCallForQueue(u"600"_s, u"+4930123"_s, u"200"_s); },
     QKQueuedEventNotification,
     operation("connectionReceivedQueuedEvent"),
     {{u"queueDevice"_s, u"600"_s}, {u"callingDevice"_s, u"+4930123"_s}, {u"calledDevice"_s, u"200"_s}}},
    {"queuedWithoutQueue",
     [](QKTelephonyConnection& c) { c.handleQueuedCallForQueue(none, u"+4930123"_s, none); },
     QKQueuedEventNotification,
     operation("connectionReceivedQueuedEvent"),
     {{u"queueDevice"_s, u""_s}, {u"callingDevice"_s, u"+4930123"_s}, {u"calledDevice"_s, u""_s}}},
    {"transferred",
     [](QKTelephonyConnection& c) {
         // The string list has to arrive as an Array with the same strings in the same order, as
         // the expected dictionary below spells out.
         c.handleTransferredCallForMonitoredDevice(u"201"_s, u"202"_s, u"203"_s, QStringList{u"201"_s, u"204"_s});
     },
     QKTransferredEventNotification,
     operation("connectionReceivedTransferredEvent"),
     {{u"monitoredDevice"_s, u"201"_s},
      {u"transferringDevice"_s, u"202"_s},
      {u"transferredDevice"_s, u"203"_s},
      {u"devicesAfterTransfer"_s, Array{u"201"_s, u"204"_s}}}},
    {"transferredWithoutDevicesAfter",
     [](QKTelephonyConnection& c) { c.handleTransferredCallForMonitoredDevice(u"201"_s, u"202"_s, u"203"_s, std::nullopt); },
     QKTransferredEventNotification,
     operation("connectionReceivedTransferredEvent"),
     {{u"monitoredDevice"_s, u"201"_s}, {u"transferringDevice"_s, u"202"_s}, {u"transferredDevice"_s, u"203"_s}}},
    {"transferredWithoutMonitoredDevice",
     [](QKTelephonyConnection& c) { c.handleTransferredCallForMonitoredDevice(none, u"202"_s, u"203"_s, QStringList{u"204"_s}); },
     QKTransferredEventNotification,
     operation("connectionReceivedTransferredEvent"),
     {}},
};

// gtest finds this function through the namespace of EventCase, so it has to stay beside the type.
// Failure messages then show the label; without it gtest would print the raw bytes of the row.
void PrintTo(const EventCase& c, std::ostream* out)
{
    *out << c.label;
}

// Needs no members of its own: each test builds its connection afresh, and the base class supplies
// GetParam() with the row to check.
class CallEvent : public testing::TestWithParam<EventCase> {};

// Runs once for each row of the table. Delegate and observer write to one common log, so the
// positions of the entries prove who was told first, and both entries are then held against the
// same expected name, sender and dictionary.
TEST_P(CallEvent, ReachesTheDelegateFirstAndThenTheObserversWithItsDevices)
{
    const EventCase& c = GetParam();
    const auto connection = makeConnection(testLinePlugin(), testLineSettings());
    ASSERT_TRUE(connection);
    // Shared on purpose of order: with a separate log for each, both could be right and the
    // sequence between them would stay unknown.
    const SeenLog seen = std::make_shared<QList<Seen>>();
    connection->setDelegate(std::make_shared<RecordingDelegate>(seen));
    RecordingObserver observer(c.notification, connection.get(), seen);

    // The delegate and the observer must both be in place by now. The log is checked straight
    // after this call, without running an event loop, so both have to be told before the handler
    // returns.
    c.report(*connection);

    // Exactly two entries: neither side may be left out or told twice. It is an ASSERT because
    // at(0) and at(1) below need both entries to exist.
    ASSERT_EQ(seen->size(), 2);
    EXPECT_EQ(seen->at(0).who, c.delegateOperation);
    EXPECT_EQ(seen->at(1).who, u"observer"_s);
    for (const Seen& s : *seen) {
        EXPECT_EQ(s.name, c.notification) << s.who.toStdString();
        // Compared by address: the sender has to be this very connection, not an equal one.
        EXPECT_EQ(s.object, connection.get()) << s.who.toStdString();
        // Wrapped in Value so that the dictionaries are compared with everything in them,
        // including the nested Array of the transferred event. The streamed who tells which of the
        // two entries differs.
        EXPECT_EQ(Value(s.userInfo), Value(c.userInfo)) << s.who.toStdString();
    }
}

// The generator at the end names each test after its label, so a single row can be picked with a
// filter ending in /queued; by default gtest would number the rows, and the numbers would shift
// when a row is inserted.
INSTANTIATE_TEST_SUITE_P(Events, CallEvent, testing::ValuesIn(eventCases),
                         [](const testing::TestParamInfo<EventCase>& param) { return std::string(param.param.label); });

// A delegate that answers the delivered event only.
class DeliveredOnlyDelegate : public QKTelephonyConnectionDelegate {
public:
    // The remaining operations keep what the base class does, which makes this the case of a
    // delegate that is interested in one event alone.
    void connectionReceivedDeliveredEvent(const Notification& n) override { calls.append(n.name); }
    QStringList calls;
};

// Sends the whole table through one connection, first with a delegate that handles a single kind
// of event and then with none, and checks that the observer's count does not depend on it.
TEST(CallEvents, EveryEventIsPostedWhateverTheDelegateAnswers)
{
    const auto connection = makeConnection(testLinePlugin(), testLineSettings());
    ASSERT_TRUE(connection);
    auto delegate = std::make_shared<DeliveredOnlyDelegate>();
    connection->setDelegate(delegate);
    // No particular notification is named here, as this observer has to count all the differently
    // named ones that the table produces from this connection.
    RecordingObserver observer(QString(), connection.get());
    QStringList delivered;
    for (const EventCase& c : eventCases) {
        c.report(*connection);
        // The expectation is gathered from the table itself, so a further delivered row needs no
        // change here. At present three rows match: with all devices, without the caller and
        // without any device.
        if (c.notification == QKDeliveredEventNotification)
            delivered.append(c.notification);
    }
    EXPECT_EQ(delegate->calls, delivered);
    // One notification for each report, also for the rows whose dictionary is empty: the 25 rows
    // give 25 entries.
    EXPECT_EQ(observer.seen().size(), std::size(eventCases));

    // Without any delegate too.
    connection->setDelegate(nullptr);
    for (const EventCase& c : eventCases)
        c.report(*connection);
    // The observer was not reset between the two passes, so the count runs on from 25 to 50.
    EXPECT_EQ(observer.seen().size(), 2 * std::size(eventCases));
}

// A delegate that raises on every event.
class RaisingDelegate : public QKTelephonyConnectionDelegate {
public:
    // Raises for the delivered event; the other operations are inherited, so a test that uses this
    // delegate has to report a delivered call.
    void connectionReceivedDeliveredEvent(const Notification&) override { raise(u"TestException"_s, u"delegate failed"_s); }
};

// Follows from the order of delivery: the delegate is called before the notification is posted, so
// an exception it raises leaves the handler before the observers' turn. Code that changes this
// order, or catches the exception in between, changes what this test fixes.
TEST(CallEvents, ADelegateThatRaisesLeavesTheNotificationUnposted)
{
    const auto connection = makeConnection(testLinePlugin(), testLineSettings());
    ASSERT_TRUE(connection);
    connection->setDelegate(std::make_shared<RaisingDelegate>());
    RecordingObserver observer(QKDeliveredEventNotification, connection.get());
    // The handler does not swallow the exception; it comes out at whoever reported the event.
    EXPECT_THROW(connection->handleDeliveredCallWithAlertingDevice(u"201"_s, u"202"_s, u"200"_s), Exception);
    EXPECT_TRUE(observer.seen().isEmpty());
}

// Here the events are not reported by hand: the plug-in is asked to place and clear a call, and
// the delegate's log shows which events it reports for that, in which order and with which
// numbers.
TEST(CallEvents, ThePlugInReportsTheCallsItPlacesAndClears)
{
    // The line 030 1234-201 in Germany, dialling out with 0.
    const auto connection = makeConnection(testLinePlugin(), testLineSettings({{u"countryCode"_s, u"49"_s},
                                                                               {u"areaCode"_s, u"30"_s},
                                                                               {u"companyCode"_s, u"1234"_s},
                                                                               {u"deviceCode"_s, u"201"_s},
                                                                               {u"localCallPrefix"_s, u"0"_s},
                                                                               {u"longDistanceCallPrefix"_s, u"0"_s},
                                                                               {u"internationalCallPrefix"_s, u"00"_s},
                                                                               {u"LocalNumberLengthLimit"_s, u"5"_s}}));
    ASSERT_TRUE(connection);
    const SeenLog seen = std::make_shared<QList<Seen>>();
    connection->setDelegate(std::make_shared<RecordingDelegate>(seen));

    // The plug-in converts with the connection's own settings.
    ASSERT_TRUE(connection->makeCallTo(u"+49 (30) 555-666"_s));
    // The connection's state has to follow the two requests: a call exists after makeCallTo() and
    // is gone after clearCall(). Both requests are asserted, since the log below means nothing if
    // one of them was refused.
    EXPECT_TRUE(connection->hasCall());
    ASSERT_TRUE(connection->clearCall());
    EXPECT_FALSE(connection->hasCall());

    // Takes just the names from the log, so that the sequence can be compared as one list and a
    // failure shows it in full.
    QStringList operations;
    for (const Seen& s : *seen)
        operations.append(s.who);
    // The sequence is not symmetrical: the change of state comes before the originated event when
    // the call begins, but after the cleared event when it ends.
    EXPECT_EQ(operations, (QStringList{u"delegate:connectionCallStateChanged"_s, u"delegate:connectionReceivedOriginatedEvent"_s,
                                       u"delegate:connectionReceivedConnectionClearedEvent"_s, u"delegate:connectionCallStateChanged"_s}));
    // Entry 1 is the originated event. Country 49 and area 30 are those of the line itself, so
    // they drop out of +49 (30) 555-666 together with the punctuation, and 555666 is left; the
    // local prefix 0 in front gives 0555666. The calling device is the line's own device code.
    EXPECT_EQ(Value(seen->at(1).userInfo), Value(Dictionary{{u"callingDevice"_s, u"201"_s}, {u"calledDevice"_s, u"0555666"_s}}));
}

// Covers two rules at once: an error is written to the log although this test turns on no trace
// key, and the values set as password and token are masked there, in the request as well as in the
// response.
TEST(CallEvents, AnErrorIsLoggedWithoutTraceKeysAndWithoutTheLinesSecrets)
{
    const auto connection =
        makeConnection(testLinePlugin(), testLineSettings({{u"password"_s, u"s3cret!"_s}, {u"apiToken"_s, u"tok-42"_s}}));
    ASSERT_TRUE(connection);
    RecordingObserver observer(QKErrorReceivedNotification, connection.get());
    // Has to exist before the error is reported, or the line would be written before the capture
    // begins.
    CapturedStderr log;
    connection->handleError(u"login refused for alice/s3cret!"_s, u"LOGIN alice s3cret! tok-42"_s);

    const QStringList lines = log.linesContaining(u"ERROR (Test line): request="_s);
    // Request and response share one line, so exactly one may match; first() below relies on it.
    ASSERT_EQ(lines.size(), 1) << log.text().toStdString();
    // endsWith() leaves open what the log puts in front of the message. The password has seven
    // characters and the token six, yet both become eight asterisks, so the mask does not give
    // away a length. The user name stays readable.
    EXPECT_TRUE(
        lines.first().endsWith(u"ERROR (Test line): request=LOGIN alice ******** ********, response=login refused for alice/********"_s))
        << lines.first().toStdString();
    // Searches everything captured, not just the line found above, and leaves off the password's
    // last character, so that a partly masked password would be noticed too.
    EXPECT_FALSE(log.text().contains(u"s3cret"_s));
    // The application still gets the reply as it came.
    ASSERT_EQ(observer.seen().size(), 1);
    EXPECT_EQ(observer.seen().first().userInfo.value(u"request"_s), Value(u"LOGIN alice s3cret! tok-42"_s));
}

// The counterpart to the error test: a login, failed or successful, is logged only while
// TraceTelephonyConnections is on. The same connection is used with the key off and then on.
TEST(CallEvents, LoginsAreLoggedUnderTheirTraceKey)
{
    const auto connection = makeConnection(testLinePlugin(), testLineSettings());
    ASSERT_TRUE(connection);
    {
        // The block ends this capture before the second one starts, so the count further down
        // covers the second part alone.
        CapturedStderr log;
        connection->handleFailedLogin();
        EXPECT_TRUE(log.linesContaining(u"(Test line)"_s).isEmpty()) << log.text().toStdString();
    }
    // Set after the connection was made, so the test also shows that the key takes effect on a
    // connection that already exists.
    ScopedDefaults traces({{u"TraceTelephonyConnections"_s, true}});
    CapturedStderr log;
    connection->handleFailedLogin();
    connection->handleSuccessfulLogin();
    // Two reports, one failed and one successful, and two lines.
    EXPECT_EQ(log.linesContaining(u"(Test line)"_s).size(), 2) << log.text().toStdString();
}

// The plug-in's values come in several kinds, noted beside the entries: property list booleans,
// numbers and words. Each must be read for its truth, so "YES" and 1 count as true, "no" and 0 as
// false, and an absent key as false.
TEST(Capabilities, AreTheFlagsOfThePlugInsInfoPlistReadByTheirTruthValue)
{
    const auto connection = makeConnection(testLinePlugin(), testLineSettings());
    ASSERT_TRUE(connection);
    const std::pair<bool (QKTelephonyConnection::*)() const, bool> flags[] = {{&QKTelephonyConnection::usesServer, true},       // <true/>
                                                                              {&QKTelephonyConnection::usesPort, true},         // "YES"
                                                                              {&QKTelephonyConnection::usesUsername, false},    // 0
                                                                              {&QKTelephonyConnection::usesPassword, true},     // 1
                                                                              {&QKTelephonyConnection::usesCountryCode, false}, // <false/>
                                                                              {&QKTelephonyConnection::usesAreaCode, false},    // absent
                                                                              {&QKTelephonyConnection::hasAdvancedPanel, true},
                                                                              {&QKTelephonyConnection::canMonitorLine, false}, // "no"
                                                                              {&QKTelephonyConnection::usesLocalDialPrefix, false}};
    // The connection is dereferenced first because shared_ptr has no ->* operator, and the inner
    // parentheses are needed because a call binds more tightly than .* does. EXPECT lets the loop
    // go on to the remaining flags after a mismatch.
    for (const auto& [flag, expected] : flags)
        EXPECT_EQ(((*connection).*flag)(), expected);
}

// Checks the default: where a plug-in declares nothing, a capability has to read as false, not
// raise or fail to load.
TEST(Capabilities, APlugInWithoutCapabilitiesAnswersNoToAll)
{
    const std::shared_ptr<QKVelmorPlugin> plugin = QKTelephonyPluginLoader::loadPlugin(installedPluginBundle(u"NoOverride"_s));
    ASSERT_TRUE(plugin);
    auto connection = std::make_shared<QKTelephonyConnection>();
    // Set up directly with a newly created dictionary instead of the test line's settings, so no
    // setting of that line can influence the answers.
    ASSERT_TRUE(connection->initWithConfiguration(MutableDictionary::create(), plugin));
    // Includes five capabilities that the table of the previous test leaves out, such as
    // usesPhoneLineNumber() and usesExtensionNumber(). The list is kept by hand, so a new
    // capability is checked only once it is added here. The lambdas hold the connection by
    // reference and must not outlive this test.
    const std::function<bool()> all[] = {[&] { return connection->usesServer(); },
                                         [&] { return connection->usesPort(); },
                                         [&] { return connection->usesUsername(); },
                                         [&] { return connection->usesPassword(); },
                                         [&] { return connection->usesCountryCode(); },
                                         [&] { return connection->usesAreaCode(); },
                                         [&] { return connection->usesPhoneLineNumber(); },
                                         [&] { return connection->usesExtensionNumber(); },
                                         [&] { return connection->usesInternationalDialPrefix(); },
                                         [&] { return connection->usesLongDistanceDialPrefix(); },
                                         [&] { return connection->usesLocalDialPrefix(); },
                                         [&] { return connection->longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix(); },
                                         [&] { return connection->hasAdvancedPanel(); },
                                         [&] { return connection->canMonitorLine(); }};
    for (const auto& capability : all)
        EXPECT_FALSE(capability());
}

} // namespace
