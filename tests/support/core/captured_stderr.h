#pragma once

// Standard error (descriptor 2, where every log line goes) redirected into a temporary
// file while the object lives; the previous standard error comes back when it goes.

#include "file_contents.h"

#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace velmor::test {

class CapturedStderr {
public:
    CapturedStderr()
    {
        if (!m_file.open()) {
            ADD_FAILURE() << "no temporary file to capture standard error in";
            return;
        }
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~CapturedStderr()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    // What was written so far; the capture goes on.
    QString text() const
    {
        std::fflush(stderr);
        return QString::fromUtf8(readFile(m_file.fileName()));
    }
    QStringList lines() const { return text().split(u'\n', Qt::SkipEmptyParts); }
    // The lines that contain `part`.
    QStringList linesContaining(const QString& part) const { return lines().filter(part); }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace velmor::test
