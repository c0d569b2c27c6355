/*
 * Checks how errors are raised, caught at a boundary and reported, and how failed assertions reach
 * the handler of the current thread. raise() throws an Exception, which is also a std::exception;
 * catchAtBoundary() runs a body, turns what it throws into an Exception, logs it and passes it to
 * a callback. The default assertion handler logs and then throws, while a handler installed with
 * setCurrent() may return instead. The current handler is per-thread state, so the assertion
 * fixture resets it after each test.
 */
#include "core/assertion_handler.h"
#include "core/exception.h"
#include "core/object.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

namespace velmor {
namespace {

// Its name is what the default handler prints between the brackets, as in "-[Line dial:]".
class Line : public Object {};

TEST(ExceptionTest, CarriesNameReasonAndUserInfoAndDescribesItselfInUtf8)
{
    // Quotation marks and an umlaut outside ASCII, so that a what() in another encoding would fail
    // the comparison below.
    const QString reason = QStringLiteral("Nummer \u201E+49 30\u201C ung\u00FCltig");
    try {
        raise(NSInvalidArgumentException, reason, Dictionary{{QStringLiteral("number"), Value(QStringLiteral("+49 30"))}});
        FAIL() << "raise returned";
    } catch (const std::exception& caught) {
        // Caught through the standard base class and cast back, which shows that code knowing only
        // std::exception can handle it too.
        const auto* e = dynamic_cast<const Exception*>(&caught);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->name(), QStringLiteral("NSInvalidArgumentException"));
        EXPECT_EQ(e->reason(), reason);
        EXPECT_EQ(e->userInfo().keys(), QStringList{QStringLiteral("number")});
        EXPECT_EQ(QString::fromUtf8(caught.what()), QStringLiteral("NSInvalidArgumentException: ") + reason);
    }
}

TEST(ExceptionTest, BoundaryCatchesEveryExceptionAndReportsNameAndReason)
{
    struct Case {
        const char* label;
        std::function<void()> body;
        std::optional<std::pair<QString, QString>> reported; // name and reason; none: no exception
    };
    // An int has neither a name nor a message of its own, so its type serves as the name and the
    // reason stays empty, which leaves the log line ending in "int / ".
    const Case cases[] = {
        {"returns", [] {}, std::nullopt},
        {"velmor exception", [] { raise(NSGenericException, QStringLiteral("socket closed")); },
         std::pair(QStringLiteral("NSGenericException"), QStringLiteral("socket closed"))},
        {"standard exception", [] { throw std::runtime_error("bad reply"); },
         std::pair(QStringLiteral("std::runtime_error"), QStringLiteral("bad reply"))},
        {"any other object", [] { throw 42; }, std::pair(QStringLiteral("int"), QString())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::LogCapture log;
        // Keeps a copy, so that the exception can be examined after the callback has returned; it
        // stays empty if the callback never ran.
        std::optional<Exception> handed;
        const bool returned = catchAtBoundary(c.body, [&](const Exception& e) { handed = e; });
        EXPECT_EQ(returned, !c.reported);
        if (!c.reported) {
            EXPECT_TRUE(log.captured().isEmpty());
            EXPECT_FALSE(handed);
            continue;
        }
        const auto& [name, reason] = *c.reported;
        EXPECT_EQ(log.captured(), QStringList{QStringLiteral("Caught exception: ") + name + QStringLiteral(" / ") + reason});
        ASSERT_TRUE(handed);
        EXPECT_EQ(handed->name(), name);
        EXPECT_EQ(handed->reason(), reason);
    }
}

// The second exception, thrown by the callback, must not leave catchAtBoundary(), and the first
// one is logged all the same.
TEST(ExceptionTest, BoundaryHoldsWhenTheReportingHandlerThrows)
{
    test::LogCapture log;
    bool returned = true;
    EXPECT_NO_THROW(
        returned = catchAtBoundary([] { throw std::logic_error("first"); }, [](const Exception&) { throw std::runtime_error("second"); }));
    EXPECT_FALSE(returned);
    // value(0) yields an empty string for an empty list, so a missing log line fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(log.captured().value(0), QStringLiteral("Caught exception: std::logic_error / first"));
}

// Records failed assertions and lets the asserting code go on, as the application's own
// handler for the main thread does.
class RecordingHandler : public AssertionHandler {
public:
    void handleFailureInMethod(const QString& method, const Object*, bool, const QString&, int, const QString&) override
    {
        failures.append(method);
    }
    void handleFailureInFunction(const QString& function, const QString&, int, const QString&) override { failures.append(function); }
    QStringList failures;
};

class AssertionHandlerTest : public testing::Test {
protected:
    // Tests in one process share the main thread and thus its handler; a null handler brings back
    // the default, so a recording one can't leak into the next test.
    void TearDown() override { AssertionHandler::setCurrent(nullptr); }
};

TEST_F(AssertionHandlerTest, DefaultHandlerLogsTheFailureAndRaisesAnInconsistencyException)
{
    const Line line;
    struct Case {
        const char* label;
        std::function<void(AssertionHandler&)> fail;
        QString logged;
    };
    // The bool tells a class operation from an instance one: true logs "+[Line sharedLine]", false
    // "-[Line dial:]". A plain function has no receiver and is logged as "checkLine()".
    const Case cases[] = {
        {"instance operation",
         [&](AssertionHandler& h) {
             h.handleFailureInMethod(QStringLiteral("dial:"), &line, false, QStringLiteral("src/Line.cpp"), 42,
                                     QStringLiteral("no number"));
         },
         QStringLiteral("*** Assertion failure in -[Line dial:], src/Line.cpp:42")},
        {"class operation",
         [&](AssertionHandler& h) {
             h.handleFailureInMethod(QStringLiteral("sharedLine"), &line, true, QStringLiteral("Line.cpp"), 7, QStringLiteral("no number"));
         },
         QStringLiteral("*** Assertion failure in +[Line sharedLine], Line.cpp:7")},
        {"routine",
         [](AssertionHandler& h) {
             h.handleFailureInFunction(QStringLiteral("checkLine"), QStringLiteral("Line.cpp"), 9, QStringLiteral("no number"));
         },
         QStringLiteral("*** Assertion failure in checkLine(), Line.cpp:9")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::LogCapture log;
        try {
            c.fail(AssertionHandler::current());
            ADD_FAILURE() << "the default handler returned";
        } catch (const Exception& e) {
            EXPECT_EQ(e.name(), NSInternalInconsistencyException);
            EXPECT_EQ(e.reason(), QStringLiteral("no number"));
        }
        EXPECT_EQ(log.captured(), QStringList{c.logged});
    }
}

TEST_F(AssertionHandlerTest, EachThreadHasItsOwnHandler)
{
    auto recording = std::make_shared<RecordingHandler>();
    AssertionHandler::setCurrent(recording);

    std::optional<QString> otherThreadRaised;
    // Joined at once, so the captured locals outlive the thread and are not touched by two threads
    // at a time.
    std::thread([&] {
        test::LogCapture log;
        try {
            AssertionHandler::current().handleFailureInFunction(QStringLiteral("worker"), QStringLiteral("w.cpp"), 1,
                                                                QStringLiteral("broken"));
        } catch (const Exception& e) {
            otherThreadRaised = e.name();
        }
        // A handler installed here stays on this thread.
        AssertionHandler::setCurrent(std::make_shared<RecordingHandler>());
    }).join();
    EXPECT_EQ(otherThreadRaised, NSInternalInconsistencyException);

    // Still the same object, although the other thread has installed a handler since.
    EXPECT_EQ(&AssertionHandler::current(), recording.get());
    EXPECT_NO_THROW(AssertionHandler::current().handleFailureInMethod(QStringLiteral("dial:"), nullptr, false, QStringLiteral("a.cpp"), 2,
                                                                      QStringLiteral("broken")));
    EXPECT_EQ(recording->failures, QStringList{QStringLiteral("dial:")});

    AssertionHandler::setCurrent(nullptr);
    EXPECT_EQ(dynamic_cast<RecordingHandler*>(&AssertionHandler::current()), nullptr);
    test::LogCapture log;
    EXPECT_THROW(
        AssertionHandler::current().handleFailureInFunction(QStringLiteral("f"), QStringLiteral("f.cpp"), 3, QStringLiteral("broken")),
        Exception);
}

} // namespace
} // namespace velmor
