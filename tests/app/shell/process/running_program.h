#pragma once

// The program, started from the build's bundle as a child process of the test, in the
// test's private home, with the environment the test adds. It is killed when the object
// goes, unless it has ended.

#include "file_contents.h"
#include "wait_until.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace velmor::test {

class RunningProgram {
public:
    // Starts the program with `arguments`; each `environment` entry sets (or, with a null
    // value, removes) a variable for the child only.
    RunningProgram(const QStringList& arguments, const QList<QPair<QByteArray, QByteArray>>& environment = {})
    {
        std::vector<std::string> args{std::string(VELMOR_PROGRAM_BUNDLE "/Velmor")};
        for (const QString& argument : arguments)
            args.push_back(argument.toStdString());
        // Logs of earlier runs in the same home are not this run's.
        m_earlierLogs = logFiles();
        m_pid = ::fork();
        if (m_pid == 0) {
            for (const auto& [name, value] : environment) {
                if (value.isNull())
                    ::unsetenv(name.constData());
                else
                    ::setenv(name.constData(), value.constData(), 1);
            }
            std::vector<char*> argv;
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~RunningProgram()
    {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t pid() const { return m_pid; }

    // The run's log file: the newest in the program's log folder that was not there before,
    // kept once found (a program started later writes a newer one).
    QString logText() const
    {
        if (m_logFile.isEmpty())
            for (const QString& file : logFiles())
                if (!m_earlierLogs.contains(file)) {
                    m_logFile = file;
                    break;
                }
        return m_logFile.isEmpty() ? QString() : QString::fromUtf8(readFile(m_logFile));
    }
    bool waitForLog(const QString& text, double seconds = 20.0) const
    {
        return waitUntil([&] { return logText().contains(text) || hasEnded(); }, seconds) && logText().contains(text);
    }
    // Launch is complete (the program runs with -TraceStartup YES).
    bool waitForLaunch() const { return waitForLog(QStringLiteral("launch finished")); }

    bool signal(int signalNumber) const { return ::kill(m_pid, signalNumber) == 0; }

    // The wait status once the program has ended; std::nullopt while it runs after `seconds`.
    std::optional<int> waitForEnd(double seconds = 20.0)
    {
        waitUntil([&] { return hasEnded(); }, seconds);
        return m_status;
    }

private:
    // The log files in the program's log folder below XDG_STATE_HOME, newest first.
    static QStringList logFiles()
    {
        const QDir logs(qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/Velmor/Logs"));
        QStringList files = logs.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Time);
        for (QString& file : files)
            file = logs.filePath(file);
        return files;
    }

    bool hasEnded() const
    {
        if (m_status)
            return true;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
            m_status = status;
        return m_status.has_value();
    }

    pid_t m_pid = -1;
    QStringList m_earlierLogs;
    mutable QString m_logFile;
    mutable std::optional<int> m_status;
};

} // namespace velmor::test
