#pragma once

// An X display of the test process's own: Xvfb on a free display number, without TCP,
// dying with the test process. The suites built with the XVFB option start it in their
// main, before the application object, and point DISPLAY at it; where it cannot start,
// they run offscreen and their cases skip with failure() as the reason.

#include <QProcess>
#include <QString>

namespace velmor::test {

class PrivateDisplay {
public:
    // Started on the first call.
    static PrivateDisplay& shared();

    bool isRunning() const { return !m_display.isEmpty(); }
    QString failure() const { return m_failure; }
    // ":<number>"
    QString display() const { return m_display; }

private:
    PrivateDisplay();
    QProcess m_server;
    QString m_display;
    QString m_failure;
};

} // namespace velmor::test
