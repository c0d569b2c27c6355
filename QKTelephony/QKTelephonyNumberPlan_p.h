#pragma once

// Internal to the number converter: the dialling plan read once per operation, the
// prefix rules and the trace helper shared by the converter's source files.

#include "QKTelephony/QKTelephonyNumberConverter.h"
#include "QKTelephony/QKTelephonyNumberFormat.h"
#include "QKTelephony/QKTelephonyTraceKeys.h"

#include "core/value.h"
#include "foundation/QKLog.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace qktelephony_detail {

// A prefix test as number handling uses it: an empty prefix never matches.
inline bool beginsWith(QStringView text, QStringView prefix)
{
    return !prefix.isEmpty() && text.startsWith(prefix);
}

// `text` begins with `prefix` followed by `code`, where the code must not be empty (an
// empty code would make every number match) while the prefix may be.
inline bool beginsWithCode(QStringView text, QStringView prefix, QStringView code)
{
    return !code.isEmpty() && text.size() >= prefix.size() + code.size() && text.startsWith(prefix) &&
           text.sliced(prefix.size()).startsWith(code);
}

// The prefix P with the outside-line prefix L in front, and without it.
QString withLocalDialPrefix(const QString& prefix, const QString& local, bool include);
QString withoutLocalDialPrefix(const QString& prefix, const QString& local, bool include);

// The part of a configuration that the guess and the conversion read; absent strings
// are empty.
struct NumberPlan {
    // The plan of a configuration; null reads as an empty one. The plan last read on the
    // calling thread is reused while the configuration still shares its data with the one
    // it was read from: shared data cannot have changed.
    static NumberPlan of(const velmor::Dictionary* configuration);

    QString countryCode;
    bool hasCountryCode = false;
    QString areaCode;
    QString companyCode;
    QString local;
    QString longDistance;
    QString international;
    bool include = false;
    std::uint32_t limit = 0;
    bool useInternationalDialingForAllExternalCalls = false;
    bool alwaysDialAreaCode = false;
    bool alwaysDialExternally = false;
    // preferredNonDialingNumberSignallingFormat as an integer, when present.
    std::optional<std::int64_t> preferredNonDialingFormat;
    // Whether the limit came from the configuration rather than the user defaults.
    bool limitConfigured = false;

    static NumberPlan read(const velmor::Dictionary* configuration);
};

QString stringFor(const velmor::Dictionary* configuration, const QString& key);
std::optional<QString> optionalStringFor(const velmor::Dictionary* configuration, const QString& key);
bool truthValueFor(const velmor::Dictionary* configuration, const QString& key);

// Writes one trace line of TraceNumberConversion at `level` through `write`, which gets
// the traced mode and is called only when the line will be written, so the line's
// arguments cost nothing otherwise.
template <class Write>
void traceClass(const char* operation, int level, Write&& write)
{
    const QKLog::WithCaller caller = QKLog::logClass(typeid(QKTelephonyNumberConverter), operation);
    const QKLog::Traced traced = caller.logAlways(true).forTraceKeyThreshold(velmor::trace::TraceNumberConversion, level);
    if (traced.passed())
        write(traced);
}

template <class Write>
void traceInstance(const velmor::Object* self, const char* operation, int level, Write&& write)
{
    const QKLog::WithCaller caller = QKLog::logSelf(self, operation);
    const QKLog::Traced traced = caller.logAlways(true).forTraceKeyThreshold(velmor::trace::TraceNumberConversion, level);
    if (traced.passed())
        write(traced);
}

} // namespace qktelephony_detail
