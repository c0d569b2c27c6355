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
    // Widgets never reach a real display, and libldap reads no system or user
    // configuration, whatever the caller's environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LDAPNOINIT", "1");
    testing::InitGoogleMock(&argc, argv);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
