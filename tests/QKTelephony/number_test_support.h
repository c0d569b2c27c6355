#pragma once

// Shared by the number-handling suites: the dialling plan of the worked examples, a
// connection stand-in and a capture of the TraceNumberConversion lines.

#include "QKTelephony/QKTelephonyConfigurationSource.h"

#include "core/object.h"
#include "core/value.h"

#include "captured_stderr.h"
#include "example_dialling_plan.h"
#include "qt_printers.h"
#include "trace_defaults.h"

#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

namespace numbers_test {

using velmor::test::examplePlan;
using velmor::test::examplePlanWith;

// A connection as the converter sees it: a configuration snapshot that can be replaced
// while other threads read it, and the plug-in's include capability.
class FakeConnection : public velmor::Object, public QKTelephonyConfigurationSource {
public:
    explicit FakeConnection(velmor::Dictionary configuration, bool includeCapability = false)
        : m_configuration(std::make_shared<const velmor::Dictionary>(std::move(configuration))),
          m_include(includeCapability)
    {}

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
        : m_level({{QStringLiteral("TraceNumberConversion"), level}})
    {}

    // The lines written so far.
    QStringList lines() const { return m_stderr.lines(); }

    // The lines that contain `text`.
    QStringList linesContaining(const QString& text) const { return m_stderr.linesContaining(text); }

    bool hasLineContaining(const QString& text) const { return !linesContaining(text).isEmpty(); }

    // The lines written by one operation of the converter ("+[QKTelephonyNumberConverter
    // op]" or "-[... op]").
    QStringList linesOf(const char* operation) const
    {
        return linesContaining(QLatin1String(" ") + QLatin1String(operation) + QLatin1String("]"));
    }

private:
    velmor::test::ScopedDefaults m_level; // first: set before the capture starts, removed after it ends
    velmor::test::CapturedStderr m_stderr;
};

} // namespace numbers_test
