#pragma once

// Running the event loop until something has happened, for tests whose peer is real input
// and output (sockets, netlink, descriptors). Timers a test could advance are injected
// instead: this is no way to wait for them.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace velmor::test {

// Runs the event loop until `done` answers true or `seconds` have passed; true when done.
// The default is generous on purpose: a passing test never waits for it, and a machine
// busy with other builds can take seconds for what takes milliseconds when it is idle.
inline bool waitUntil(const std::function<bool()>& done, double seconds = 30.0)
{
    const QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000));
    QTimer wake; // the loop looks at `done` at least this often
    wake.start(5);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace velmor::test
