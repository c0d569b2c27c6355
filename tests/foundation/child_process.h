#pragma once

// Tests that change the process's standard error (descriptor 2) run their steps in a
// forked child, so the test process keeps its own.

#include "log_messages.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmor::test {

// Runs `body` in a forked child whose standard error goes to `standardErrorPath`.
// Returns the child's exit code, or -1 when it did not end normally.
inline int runInChild(const QString& standardErrorPath, const std::function<int()>& body)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(QFile::encodeName(standardErrorPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
        const int code = body();
        std::fflush(stderr);
        ::_exit(code);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The messages of the QKLog records in a file.
inline QStringList logMessagesInFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? logMessages(QString::fromUtf8(file.readAll())) : QStringList();
}

} // namespace velmor::test
