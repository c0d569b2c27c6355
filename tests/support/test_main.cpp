// The main of every test suite: a private home and XDG folders for the whole process,
// so no test reads or writes the real user's files, then an application object and
// GoogleTest. Suites that show widgets build this file with VELMOR_TEST_GUI.
#include "test_environment.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#ifdef VELMOR_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    velmor::test::PrivateHome home;
#ifdef VELMOR_TEST_GUI
    // Widgets never reach a real display, also when CTest lists the tests (it does not
    // pass the tests' environment then).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    testing::InitGoogleMock(&argc, argv);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
