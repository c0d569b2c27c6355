#pragma once

// Helpers for tests of what goes to standard error (descriptor 2).

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmor::test {

// The lines of a file that QKLog wrote to, each without the record's prefix
// ("date time name[pid:tid] ").
inline QStringList logMessagesIn(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList messages;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype end = line.indexOf(QStringLiteral("] "));
        messages.append(end < 0 ? line : line.mid(end + 2));
    }
    return messages;
}

// Points descriptor 2 at a file for its lifetime, then puts the old one back.
class StandardErrorCapture {
public:
    explicit StandardErrorCapture(const QString& path) : m_path(path)
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StandardErrorCapture()
    {
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    QStringList messages() const { return logMessagesIn(m_path); }

private:
    QString m_path;
    int m_saved = -1;
};

// Runs `body` in a forked child whose standard error goes to `standardErrorPath`, for
// tests that change the process's descriptor 2. Returns the child's exit code, or -1 when
// it did not end normally.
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

} // namespace velmor::test
