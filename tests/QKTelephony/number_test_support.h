#pragma once

// Shared by the number-handling suites: the dialling plan of the worked examples, a
// connection stand-in and a capture of the TraceNumberConversion lines.

#include "QKTelephony/QKTelephonyConfigurationSource.h"

#include "core/object.h"
#include "core/user_defaults.h"
#include "core/value.h"
#include "foundation/QKLog.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <ostream>
#include <unistd.h>

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace numbers_test {

// Country 49, area 30, company 1234, extension 56, outside line 0, long distance 0,
// international 00, numbers of up to 5 characters internal.
inline velmor::Dictionary examplePlan()
{
    return velmor::Dictionary{
        {QStringLiteral("countryCode"), QStringLiteral("49")},
        {QStringLiteral("areaCode"), QStringLiteral("30")},
        {QStringLiteral("companyCode"), QStringLiteral("1234")},
        {QStringLiteral("deviceCode"), QStringLiteral("56")},
        {QStringLiteral("localCallPrefix"), QStringLiteral("0")},
        {QStringLiteral("longDistanceCallPrefix"), QStringLiteral("0")},
        {QStringLiteral("internationalCallPrefix"), QStringLiteral("00")},
        {QStringLiteral("LocalNumberLengthLimit"), QStringLiteral("5")},
    };
}

// The example plan with some keys changed; a null value removes the key.
inline velmor::Dictionary examplePlanWith(std::initializer_list<std::pair<const char*, velmor::Value>> changes)
{
    velmor::Dictionary plan = examplePlan();
    for (const auto& [key, value] : changes) {
        if (value.isNull())
            plan.remove(QString::fromUtf8(key));
        else
            plan.insert(QString::fromUtf8(key), value);
    }
    return plan;
}

// A connection as the converter sees it: a configuration snapshot that can be replaced
// while other threads read it, and the plug-in's include capability.
class FakeConnection : public velmor::Object, public QKTelephonyConfigurationSource {
public:
    explicit FakeConnection(velmor::Dictionary configuration, bool includeCapability = false)
        : m_configuration(std::make_shared<const velmor::Dictionary>(std::move(configuration)))
        , m_include(includeCapability)
    {
    }

    std::shared_ptr<const velmor::Dictionary> configurationSnapshot() const override { return m_configuration.load(); }
    bool longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix() const override { return m_include; }

    void setConfiguration(velmor::Dictionary configuration)
    {
        m_configuration.store(std::make_shared<const velmor::Dictionary>(std::move(configuration)));
    }

private:
    std::atomic<std::shared_ptr<const velmor::Dictionary>> m_configuration;
    bool m_include;
};

// Sets the user default TraceNumberConversion to `level` for its lifetime and collects
// what is written to standard error meanwhile (the log writes there).
class TraceCapture {
public:
    explicit TraceCapture(int level)
    {
        velmor::UserDefaults::standard().setObject(QStringLiteral("TraceNumberConversion"), level);
        QKLog::initializeTraceDefaultsDict();
        EXPECT_TRUE(m_file.open());
        std::fflush(stderr);
        m_savedStderr = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }

    ~TraceCapture()
    {
        restore();
        velmor::UserDefaults::standard().removeObject(QStringLiteral("TraceNumberConversion"));
        QKLog::initializeTraceDefaultsDict();
    }

    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // The lines written so far.
    QStringList lines()
    {
        std::fflush(stderr);
        QFile reader(m_file.fileName());
        if (!reader.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(reader.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // The lines that contain `text`.
    QStringList linesContaining(const QString& text) { return lines().filter(text); }

    bool hasLineContaining(const QString& text) { return !linesContaining(text).isEmpty(); }

    // The lines written by one operation of the converter ("+[QKTelephonyNumberConverter
    // op]" or "-[... op]").
    QStringList linesOf(const char* operation) { return linesContaining(QLatin1String(" ") + QLatin1String(operation) + QLatin1String("]")); }

private:
    void restore()
    {
        if (m_savedStderr < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_savedStderr, STDERR_FILENO);
        ::close(m_savedStderr);
        m_savedStderr = -1;
    }

    QTemporaryFile m_file;
    int m_savedStderr = -1;
};

} // namespace numbers_test
