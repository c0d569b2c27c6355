// The main of every test suite: a private home and XDG folders for the whole process,
// so no test reads or writes the real user's files, then an application object and
// GoogleTest. Suites that show widgets build this file with VELMOR_TEST_GUI, those that
// need a real X server also with VELMOR_TEST_XVFB; a suite that tests the application
// object itself builds it with VELMOR_TEST_OWN_APPLICATION and defines
// makeTestApplication().
#include "test_environment.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#ifdef VELMOR_TEST_XVFB
#include "private_display.h"

#include <algorithm>
#include <string_view>
#endif

#if defined(VELMOR_TEST_OWN_APPLICATION)
#include <QApplication>

#include <memory>

// The suite's application object.
std::unique_ptr<QApplication> makeTestApplication(int& argc, char** argv);
#elif defined(VELMOR_TEST_GUI)
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

// Threads that the last cases left to end on their own (a stream's writer after its last
// bytes, a search handing over its answer) may still be ending when the cases are done.
// The leak check at exit stops every thread of the process, and its tracer can crash on
// a thread in the middle of its exit: the suite waits until the number of its threads
// has held still for a moment, doing the main thread's work for those that wait on it.
void letEndingThreadsEnd()
{
    const auto threads = [] { return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    const QDeadlineTimer deadline(2000);
    qsizetype last = threads();
    for (int still = 0; still < 5 && !deadline.hasExpired();) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
        const qsizetype now = threads();
        still = now == last ? still + 1 : 0;
        last = now;
    }
}

} // namespace

int main(int argc, char** argv)
{
    velmor::test::PrivateHome home;
    // Widgets never reach a real display, and libldap reads no system or user
    // configuration, whatever the caller's environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef VELMOR_TEST_XVFB
    // Suites that need a real X server get one of their own (not just to list the cases).
    const bool listing = std::any_of(argv, argv + argc, [](const char* a) { return std::string_view(a) == "--gtest_list_tests"; });
    if (!listing && velmor::test::PrivateDisplay::shared().isRunning()) {
        qputenv("DISPLAY", velmor::test::PrivateDisplay::shared().display().toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
#endif
    qputenv("LDAPNOINIT", "1");
    testing::InitGoogleMock(&argc, argv);
#ifdef VELMOR_TEST_OWN_APPLICATION
    const std::unique_ptr<QApplication> app = makeTestApplication(argc, argv);
#else
    TestApplication app(argc, argv);
#endif
    const int result = RUN_ALL_TESTS();
    letEndingThreadsEnd();
    return result;
}
