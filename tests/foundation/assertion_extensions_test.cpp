/*
 * Checks that a failed assertion first writes one log record and then raises a velmor::Exception.
 * Each row of a table holds a failing call with the expected log line, exception name and reason.
 * run() carries out the call with standard error captured and hands back both results as an
 * Outcome, which the test compares with the row.
 */
#include "foundation/assertion_extensions.h"

#include "captured_stderr.h"
#include "log_messages.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using velmor::test::CapturedStderr;
using velmor::test::logMessages;

// Supplies the class name in the expected log lines, "-[Dialer ...]" through an object and
// "+[Dialer ...]" through its typeid.
class Dialer : public velmor::Object {};

struct Outcome {
    QStringList logged;
    // Stays empty when the call returns without raising.
    std::optional<velmor::Exception> raised;
};

Outcome run(const std::function<void()>& failing)
{
    Outcome outcome;
    CapturedStderr captured;
    try {
        failing();
    } catch (const velmor::Exception& e) {
        outcome.raised = e;
    }
    // Reading the text ends the capture, so it comes after the call and its exception. An
    // exception of another type would leave run(), and the destructor of `captured` would then
    // restore standard error.
    outcome.logged = logMessages(captured.text());
    return outcome;
}

TEST(AssertionExtensions, LogTheFailureThenRaiseTheNamedException)
{
    Dialer dialer;
    struct Case {
        const char* name;
        std::function<void()> failing;
        QString logged;
        QString exceptionName;
        QString reason;
    };
    // The rows also fix the formatting rules. Directories are cut from the path, and a line of -1
    // is printed as it is. Inserted text is not formatted again: "100%" and "kept: %d %@" come
    // through unchanged. Without arguments "%%" still becomes "%", while "%@" stays.
    const Case cases[] = {
        {"function",
         [] {
             QKFoundation::handleFailureInFunction("refreshStatus", "/src/velmor/app/status.cpp", 42, u"QKStatusException"_s,
                                                   u"bad %d of %@", 3, u"100%"_s);
         },
         u"*** Assertion failure in refreshStatus(), status.cpp:42"_s, u"QKStatusException"_s, u"bad 3 of 100%"_s},
        {"function, given handler",
         [] {
             QKFoundation::handleFailureInFunction(velmor::AssertionHandler::current(), "dial", "dialer.cpp", -1, u"E"_s,
                                                   u"no arguments: 50%% %@");
         },
         u"*** Assertion failure in dial(), dialer.cpp:-1"_s, u"E"_s, u"no arguments: 50% %@"_s},
        {"instance operation",
         [&] {
             QKFoundation::handleFailureInMethod("connectionClassName", &dialer, "QKTelephony/QKPlugin.cpp", 7,
                                                 QKMustOverrideMethodException, u"%@ must override %s", u"Dialer"_s, "connectionClassName");
         },
         u"*** Assertion failure in -[Dialer connectionClassName], QKPlugin.cpp:7"_s, u"QKMustOverrideMethodException"_s,
         u"Dialer must override connectionClassName"_s},
        {"class operation, given handler",
         [] {
             QKFoundation::handleFailureInMethod(velmor::AssertionHandler::current(), "sharedDialer", typeid(Dialer), "/a/b/Dialer.cpp", 12,
                                                 u"E"_s, u"%@", u"kept: %d %@"_s);
         },
         u"*** Assertion failure in +[Dialer sharedDialer], Dialer.cpp:12"_s, u"E"_s, u"kept: %d %@"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = run(c.failing);
        EXPECT_EQ(outcome.logged, QStringList{c.logged});
        // Fatal, because the two checks below read through the optional.
        ASSERT_TRUE(outcome.raised.has_value());
        EXPECT_EQ(outcome.raised->name(), c.exceptionName);
        EXPECT_EQ(outcome.raised->reason(), c.reason);
    }
}

} // namespace
