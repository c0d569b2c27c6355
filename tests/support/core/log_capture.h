#pragma once

#include "core/log_sink.h"

#include <QString>
#include <QStringList>

#include <mutex>

namespace velmor::test {

// Collects what the core writes to its log sink while it lives, and puts the previous sink
// back afterwards. One at a time.
class LogCapture {
public:
    LogCapture()
        : m_previous(setLogSink(&LogCapture::append))
    {
        lines().clear();
    }
    ~LogCapture() { setLogSink(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList captured() const
    {
        std::lock_guard lock(mutex());
        return lines();
    }

private:
    static void append(const QString& line)
    {
        std::lock_guard lock(mutex());
        lines().append(line);
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }

    LogSink m_previous;
};

} // namespace velmor::test
