// AppController: the Debug menu's crash tests. Each provokes one kind of fault so that the
// fault handlers can be seen at work: an exception on the main thread reaches the event
// loop's boundary, one on another thread the uncaught-exception handler, and a fatal
// signal the signal handler.

#include "shell/AppController.h"

#include "foundation/QKLog.h"

#include "core/exception.h"
#include "core/log_sink.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// The names the platform gives these two faults.
const QString NSRangeException = QStringLiteral("NSRangeException");
const QString NSUnrecognizedSelectorReason = QStringLiteral("-[AppController string]: unrecognized selector sent to instance %1");

} // namespace

void AppController::attemptToCrash(int index)
{
    const auto log = [this](const QString& text) { QKLog::logSelf(this, "attemptToCrash").logAlways(true).log(text); };
    QKLog::logSelf(this, "attemptToCrash").logAlways(true).logWithFormat(u"crashAttemptIndex=%@", index);
    const auto onNewThread = [this](int caseIndex) {
        std::thread([self = shared_from_this(), caseIndex] { self->attemptToCrash(caseIndex); }).detach();
    };
    switch (index) {
    case 10: {
        log(QStringLiteral("Crash: Division by zero"));
        const double quotient = 127.5 / QStringLiteral("0").toInt();
        velmor::logToSink(velmor::format(u"This should crash! %f", quotient));
        break;
    }
    case 11:
        log(QStringLiteral("Crash: Division by zero (Background)"));
        onNewThread(10);
        break;
    case 12:
        log(QStringLiteral("Crash: Unknown selector (Background)"));
        onNewThread(30);
        break;
    case 20:
        log(QStringLiteral("Crash: Array index (Background) --> NSRangeException"));
        onNewThread(31);
        break;
    case 21:
        log(QStringLiteral("Crash: NSInternalInconsistencyException (Background) --> NSInternalInconsistencyException"));
        onNewThread(32);
        break;
    case 30: {
        log(QStringLiteral("Crash: Unknown selector --> SIGILL (4)"));
        // A thread of its own runs no event loop: the delayed send never comes there.
        if (!QThread::currentThread()->eventDispatcher())
            break;
        const QString reason = NSUnrecognizedSelectorReason.arg(QString::asprintf("%p", static_cast<void*>(this)));
        QTimer::singleShot(0, [reason] { velmor::raise(velmor::NSInvalidArgumentException, reason); });
        break;
    }
    case 31: {
        log(QStringLiteral("Crash: Array index --> SIGILL (4)"));
        const QStringList array{QStringLiteral("Hello"), QStringLiteral("World")};
        const qsizetype wanted = 7;
        if (wanted >= array.size())
            velmor::raise(NSRangeException, velmor::format(u"*** -[NSArray objectAtIndex:]: index %ld beyond bounds [0 .. %ld]",
                                                           static_cast<long>(wanted), static_cast<long>(array.size() - 1)));
        log(array.at(wanted));
        break;
    }
    case 32:
        log(QStringLiteral("Crash: NSInternalInconsistencyException --> SIGILL (4)"));
        velmor::raise(velmor::NSInternalInconsistencyException, QStringLiteral("This should crash the app."));
    case 40:
        log(QStringLiteral("Crash: Assertion failed -> SIGABRT (6)"));
        // What a failed assertion does, also where assert() is compiled out (the
        // program's own build): the C library's message, then the abort.
        std::fputs("AppController:303: attemptToCrash: Assertion `NO' failed.\n", stderr);
        std::abort();
    case 41:
        log(QStringLiteral("Crash: Bad Access -> SIGSEGV (11)"));
        std::raise(SIGSEGV);
        break;
    default: log(QStringLiteral("Unknown index - no crash")); break;
    }
}
