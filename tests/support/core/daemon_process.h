#pragma once

// The daemons a test starts for itself (a bus, an X server, a directory server, a key
// ring, an mDNS responder) are children that go when the test process goes, however it
// ends, and that are asked to stop before they are killed.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace velmor::test {

// A guard against a daemon that never comes up; nothing waits this long when it works.
inline constexpr int kDaemonStartGuardMs = 20000;

// Starts `program` in `process` as such a child. Where it does not start: false, and
// `*failure` says why. The process's environment and channels are the caller's to set first.
bool startDaemon(QProcess& process, const QString& program, const QStringList& arguments, QString* failure);

// The first line the child writes on its standard output, trimmed: how a daemon that picks
// its own address or display hands it over. Empty, with `*failure`, where none comes.
QString readFirstLine(QProcess& process, QString* failure);

// Asks the child to end, and kills it where it has not within `graceMs`.
void stopDaemon(QProcess& process, int graceMs = 5000);

} // namespace velmor::test
