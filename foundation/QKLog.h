#pragma once

// QKLog: the one logging facility of the application, both frameworks and the plug-ins.
//
// A call is written along five axes, in this order: caller, gate, output, trace mode,
// message. Each axis is one step of a chained call, so every form exists and the two
// forms that must not exist cannot be written: a traced mode takes only a format (no
// ready string), and a caller is always followed by a gate.
//
//   QKLog::log(text);                                             // plain, no gate
//   QKLog::logWithFormat(u"%@ connected", name);
//   QKLog::logAlways(verbose).logStringWithFormat(u"%d", n);       // returns the line
//   QKLog::logSelf(this, "connect").logAlways(true).log(text);
//   QKLog::logFunctionName(__func__).logAlways(true)
//       .forTraceKey(u"TraceConnection").logUsingFormat(u"state %@", state);
//   QKLog::forTraceKey(u"TraceNumberConversion", 2).logUsingFormat(...);  // key = value
//   QKLog::forTraceKeyThreshold(u"TraceNumberConversion", 2).logUsingFormat(...);
//   QKLog::forAnyTraceKeyOf({u"TraceA", u"TraceB"}).logUsingFormat(...);
//   QKLog::forAllTraceKeysOf({u"TraceA", u"TraceB"}).logStringUsingFormat(...);
//   QKLog::forAnyTraceKey().logUsingFormatv(format, args);        // FormatArgs list
//
// A call whose gate is NO or whose trace test fails formats nothing and allocates
// nothing: the arguments are only converted once the line is certain to be written.
// The "log..." outputs write the line through QKLog::logAlways(gate).log(line), the one
// writer, as one record on standard error; the "logString..." outputs return it
// (std::nullopt when nothing would be written).

#include "foundation/export.h"

#include "core/format.h"
#include "core/object.h"

#include <QAnyStringView>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <typeinfo>

class QKFOUNDATION_EXPORT QKLog {
public:
    QKLog() = delete;

    // ---- What a caller is written as ("%@[%@ %@]" or "name()").
    class QKFOUNDATION_EXPORT Caller {
    public:
        enum class Kind { None, Instance, Class, Unknown, Function };
        Kind kind = Kind::None;
        const velmor::Object* instance = nullptr; // Kind::Instance
        const void* address = nullptr;            // Kind::Unknown
        const std::type_info* type = nullptr;     // Kind::Class
        const char* method = nullptr;             // operation name, may be null
        const char* function = nullptr;           // routine name, may be null
        // The caller text; computed only when a line is composed, so a call that writes
        // nothing never looks up a class name.
        QString text() const;
    };

    class Traced;

    // ---- A gate, with or without a caller: the plain forms and the choice of trace mode.
    class QKFOUNDATION_EXPORT Gated {
    public:
        Gated(const Caller* caller, bool gate) : m_caller(caller), m_gate(gate) {}

        void log(const QString& line) const;
        std::optional<QString> logString(const QString& line) const;
        template <class... A>
        void logWithFormat(const QString& format, const A&... args) const
        {
            if (m_gate)
                write(compose(format, args...));
        }
        template <class... A>
        std::optional<QString> logStringWithFormat(const QString& format, const A&... args) const
        {
            if (!m_gate)
                return std::nullopt;
            return compose(format, args...);
        }
        void logWithFormatv(const QString& format, velmor::FormatArgs args) const;
        std::optional<QString> logStringWithFormatv(const QString& format, velmor::FormatArgs args) const;

        Traced forTraceKey(QAnyStringView key) const;
        Traced forTraceKey(QAnyStringView key, std::int64_t value) const;
        Traced forTraceKeyThreshold(QAnyStringView key, std::int64_t threshold) const;
        Traced forAnyTraceKeyOf(std::initializer_list<QAnyStringView> keys) const;
        Traced forAnyTraceKeyOf(const QStringList& keys) const;
        Traced forAllTraceKeysOf(std::initializer_list<QAnyStringView> keys) const;
        Traced forAllTraceKeysOf(const QStringList& keys) const;
        Traced forAnyTraceKey() const;

    private:
        template <class... A>
        QString compose(const QString& format, const A&... args) const
        {
            if constexpr (sizeof...(A) == 0) {
                return composePlain(format, velmor::FormatArgs{});
            } else {
                const velmor::FormatArg list[] = {velmor::FormatArg(args)...};
                return composePlain(format, velmor::FormatArgs(list));
            }
        }
        QString composePlain(const QString& format, velmor::FormatArgs args) const;
        void write(const QString& line) const;

        const Caller* m_caller;
        bool m_gate;
    };

    // ---- A trace mode whose test has already run: it only takes a format.
    class QKFOUNDATION_EXPORT Traced {
    public:
        template <class... A>
        void logUsingFormat(const QString& format, const A&... args) const
        {
            if (m_passed)
                writeComposed(format, args...);
        }
        template <class... A>
        std::optional<QString> logStringUsingFormat(const QString& format, const A&... args) const
        {
            if (!m_passed)
                return std::nullopt;
            return line(format, args...);
        }
        void logUsingFormatv(const QString& format, velmor::FormatArgs args) const;
        std::optional<QString> logStringUsingFormatv(const QString& format, velmor::FormatArgs args) const;

        bool passed() const { return m_passed; }

    private:
        friend class Gated;
        friend class QKLog;
        enum class Mode { OneKey, Value, Threshold, AnyOf, AllOf, AnyKey };

        template <class... A>
        QString line(const QString& format, const A&... args) const
        {
            if constexpr (sizeof...(A) == 0) {
                return compose(format, velmor::FormatArgs{});
            } else {
                const velmor::FormatArg list[] = {velmor::FormatArg(args)...};
                return compose(format, velmor::FormatArgs(list));
            }
        }
        template <class... A>
        void writeComposed(const QString& format, const A&... args) const
        {
            QKLog::writeLine(line(format, args...));
        }
        QString compose(const QString& format, velmor::FormatArgs args) const;

        const Caller* m_caller = nullptr;
        bool m_passed = false;
        Mode m_mode = Mode::OneKey;
        QString m_label;        // the key, or the joined keys; built only when the test passed
        std::int64_t m_number = 0; // value or threshold
    };

    // ---- A caller: it must be followed by a gate.
    class QKFOUNDATION_EXPORT WithCaller {
    public:
        explicit WithCaller(Caller caller) : m_caller(std::move(caller)) {}
        Gated logAlways(bool gate) const& { return Gated(&m_caller, gate); }

    private:
        Caller m_caller;
    };

    // Caller axis. An instance is marked "-", a class "+", a null caller "<<no instance>>",
    // a pointer that is no Object "?".
    static WithCaller logSelf(const velmor::Object* instance, const char* method);
    static WithCaller logSelf(const void* unknown, const char* method);
    static WithCaller logSelf(std::nullptr_t, const char* method);
    template <class T>
    static WithCaller logClass(const char* method)
    {
        return logClass(typeid(T), method);
    }
    static WithCaller logClass(const std::type_info& type, const char* method);
    static WithCaller logFunctionName(const char* name);

    // Gate axis without a caller.
    static Gated logAlways(bool gate) { return Gated(nullptr, gate); }

    // The forms without a gate: no caller, gate YES.
    static void log(const QString& line) { logAlways(true).log(line); }
    static std::optional<QString> logString(const QString& line) { return logAlways(true).logString(line); }
    template <class... A>
    static void logWithFormat(const QString& format, const A&... args)
    {
        logAlways(true).logWithFormat(format, args...);
    }
    template <class... A>
    static std::optional<QString> logStringWithFormat(const QString& format, const A&... args)
    {
        return logAlways(true).logStringWithFormat(format, args...);
    }
    static void logWithFormatv(const QString& format, velmor::FormatArgs args) { logAlways(true).logWithFormatv(format, args); }
    static std::optional<QString> logStringWithFormatv(const QString& format, velmor::FormatArgs args)
    {
        return logAlways(true).logStringWithFormatv(format, args);
    }
    static Traced forTraceKey(QAnyStringView key) { return logAlways(true).forTraceKey(key); }
    static Traced forTraceKey(QAnyStringView key, std::int64_t value) { return logAlways(true).forTraceKey(key, value); }
    static Traced forTraceKeyThreshold(QAnyStringView key, std::int64_t threshold)
    {
        return logAlways(true).forTraceKeyThreshold(key, threshold);
    }
    static Traced forAnyTraceKeyOf(std::initializer_list<QAnyStringView> keys) { return logAlways(true).forAnyTraceKeyOf(keys); }
    static Traced forAnyTraceKeyOf(const QStringList& keys) { return logAlways(true).forAnyTraceKeyOf(keys); }
    static Traced forAllTraceKeysOf(std::initializer_list<QAnyStringView> keys) { return logAlways(true).forAllTraceKeysOf(keys); }
    static Traced forAllTraceKeysOf(const QStringList& keys) { return logAlways(true).forAllTraceKeysOf(keys); }
    static Traced forAnyTraceKey() { return logAlways(true).forAnyTraceKey(); }

    // ---- Trace-key queries.
    static bool traceKeyIsEnabled(QAnyStringView key);
    static bool aTraceDefaultValueHasBeenActivated();
    static QStringList activatedTraceDefaultsKeys();
    static QStringList activatedTraceDefaultKeys() { return activatedTraceDefaultsKeys(); }
    // Rebuilds the snapshot from the merged user defaults.
    static void initializeTraceDefaultsDict();

    // ---- Text helpers.
    static QString methodDescriptionStringForCaller(const Caller& caller);
    static QString functionDescriptionStringForFunctionName(const char* name);
    static QString formatLongDate(const QDateTime& time);  // "yyyy-MM-dd HH:mm:ss.SSS"
    static QString formatShortDate(const QDateTime& time); // "yyyyMMdd-HHmm"
    static QString logPrefix();                            // "%@ %@[%d]: "

    // The one writer: one record on standard error, "yyyy-MM-dd HH:mm:ss.SSS
    // name[pid:tid] " in front, a line feed added when missing. Never a format.
    static void writeLine(const QString& line);
};

// Exported routines that do nothing, kept for plug-ins that call them.
QKFOUNDATION_EXPORT void NSDebugLog(const QString& format, velmor::FormatArgs args = {});
QKFOUNDATION_EXPORT void NSDebugLogv(const QString& format, velmor::FormatArgs args);
