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
//       .forTraceKey(TraceTelephonyConnections).logUsingFormat(u"state %@", state);
//   QKLog::forTraceKey(TraceNumberConversion, 2).logUsingFormat(...);  // key = value
//   QKLog::forTraceKeyThreshold(TraceNumberConversion, 2).logUsingFormat(...);
//   QKLog::forAnyTraceKeyOf({TraceBonjour, TraceBonjourTransmission}).logUsingFormat(...);
//   QKLog::forAllTraceKeysOf({TraceBonjour, TraceBonjourTransmission}).logStringUsingFormat(...);
//   QKLog::forAnyTraceKey().logUsingFormatv(format, args);        // FormatArgs list
//
// The keys are the constants of the layers' trace_keys.h (velmor::trace), never literals.
// A call whose gate is NO or whose trace test fails formats nothing and allocates
// nothing: formats and keys are only referred to (a key is not even measured), the
// arguments are only converted once the line is certain to be composed, and the caller's
// text is only computed for a composed line.
// A null format, ready string or key yields no line either.
// The "log..." outputs write the line through QKLog::logAlways(gate).log(line), the one
// writer, as one record on standard error; the "logString..." outputs return it
// (std::nullopt when nothing would be written).
//
// Trace keys are the user defaults whose names begin with "Trace". Calls read a snapshot
// of them, built on first use and rebuilt only by initializeTraceDefaultsDict(); a key is
// on by its truth value, and the value and threshold modes compare its integer value
// (absent = 0). Any thread may log.

#include "foundation/export.h"

#include "core/format.h"
#include "core/object.h"

#include <QAnyStringView>
#include <QDateTime>
#include <QString>
#include <QStringBuilder>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <type_traits>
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
        const char* function = nullptr;           // routine name, may be null (Kind::Function)
        // The caller text; computed only when a line is composed, so a call that writes
        // nothing never looks up a class name.
        QString text() const;
    };

    // A date pattern fixed for the whole run; safe to use from any thread.
    class QKFOUNDATION_EXPORT DateFormatter {
    public:
        explicit DateFormatter(QString qtPattern)
            : m_pattern(std::move(qtPattern))
        {}
        QString stringFromDate(const QDateTime& time) const; // in the time's own zone
        const QString& pattern() const { return m_pattern; }

    private:
        QString m_pattern;
    };

    // A format as a call passes it. It only refers to the caller's text, which must live
    // until the call returns, and measures a zero-terminated literal only when the line is
    // composed, so a call that writes nothing does not even read its format.
    class QKFOUNDATION_EXPORT Format {
    public:
        Format(std::nullptr_t) {}
        Format(const char16_t* text)
            : m_kind(Kind::Utf16),
              m_utf16(text)
        {}
        Format(const char* utf8)
            : m_kind(Kind::Utf8),
              m_utf8(utf8)
        {}
        Format(const QString& text)
            : m_kind(Kind::String),
              m_string(&text)
        {}
        Format(QStringView text)
            : m_kind(Kind::View),
              m_view(text)
        {}
        Format(QLatin1StringView text)
            : m_kind(Kind::View),
              m_view(text)
        {}
        Format(QAnyStringView text)
            : m_kind(Kind::View),
              m_view(text)
        {}
        // A format built in the call: the text lives in `built` until the call returns.
        template <class A, class B>
        Format(const QStringBuilder<A, B>& expression, QString&& built = QString())
            : m_kind(Kind::String),
              m_string(&(built = expression))
        {}

        bool isNull() const
        {
            switch (m_kind) {
            case Kind::Utf16: return !m_utf16;
            case Kind::Utf8: return !m_utf8;
            case Kind::String: return m_string->isNull();
            case Kind::View: return m_view.isNull();
            }
            return true;
        }
        // The format filled with the arguments.
        QString fill(velmor::FormatArgs args) const;

    private:
        enum class Kind : std::uint8_t { Utf16, Utf8, String, View };
        Kind m_kind = Kind::Utf16;
        union {
            const char16_t* m_utf16 = nullptr;
            const char* m_utf8;
            const QString* m_string;
            QAnyStringView m_view;
        };
    };

    // A trace key as a call passes it: a view of the caller's text. A u"..." literal is
    // taken with the length the compiler knows, so a test does not scan its key first.
    class TraceKey {
    public:
        template <std::size_t N>
        TraceKey(const char16_t (&literal)[N])
            : m_view(literalView(literal))
        {}
        template <class T>
        requires std::is_constructible_v<QAnyStringView, const T&> TraceKey(const T& text)
            : m_view(text)
        {}
        QAnyStringView view() const { return m_view; }

    private:
        template <std::size_t N>
        static QAnyStringView literalView(const char16_t (&text)[N])
        {
            // A literal ends in its only zero; an array padded with zeros is measured.
            if constexpr (N >= 2) {
                if (text[N - 1] == 0 && text[N - 2] != 0)
                    return QStringView(text, static_cast<qsizetype>(N - 1));
            }
            return QAnyStringView(text);
        }

        QAnyStringView m_view;
    };

    // A value from outside the program (a session-bus caller, a URL, a peer, a script's
    // parameters) as an argument of a format: the line shows it with its control
    // characters escaped and its length capped (core/outside_text.h), so that it can
    // neither forge a log line nor swell the log. Refers to the caller's object, which
    // must outlive the call, and is converted only when the line is composed:
    //   QKLog::logWithFormat(u"malformed url: '%@'", QKLog::Outside(url));
    class QKFOUNDATION_EXPORT Outside {
    public:
        explicit Outside(const QString& text)
            : m_kind(Kind::String),
              m_string(&text)
        {}
        explicit Outside(const std::optional<QString>& text)
            : m_kind(Kind::Optional),
              m_optional(&text)
        {}
        explicit Outside(const velmor::Value& value)
            : m_kind(Kind::Value),
              m_value(&value)
        {}
        explicit Outside(QString&&) = delete;
        explicit Outside(std::optional<QString>&&) = delete;
        explicit Outside(velmor::Value&&) = delete;

        // What the line shows; "(null)" for a missing text or a null value.
        QString text() const;

    private:
        enum class Kind : std::uint8_t { String, Optional, Value };
        Kind m_kind;
        union {
            const QString* m_string;
            const std::optional<QString>* m_optional;
            const velmor::Value* m_value;
        };
    };

    // An argument as the format gets it: an Outside value's text, anything else as it is.
    template <class T>
    static const T& shown(const T& argument)
    {
        return argument;
    }
    static QString shown(const Outside& argument) { return argument.text(); }

    class Traced;

    // ---- A gate, with or without a caller: the plain forms and the choice of trace mode.
    class QKFOUNDATION_EXPORT Gated {
    public:
        Gated(const std::optional<Caller>& caller, bool gate)
            : m_caller(caller),
              m_gate(gate)
        {}

        void log(const QString& line) const;
        std::optional<QString> logString(const QString& line) const;
        template <class... A>
        void logWithFormat(Format format, const A&... args) const
        {
            if (m_gate && !format.isNull())
                writeLine(compose(format, args...));
        }
        template <class... A>
        std::optional<QString> logStringWithFormat(Format format, const A&... args) const
        {
            if (!m_gate || format.isNull())
                return std::nullopt;
            return compose(format, args...);
        }
        void logWithFormatv(Format format, velmor::FormatArgs args) const;
        std::optional<QString> logStringWithFormatv(Format format, velmor::FormatArgs args) const;

        Traced forTraceKey(TraceKey key) const;
        Traced forTraceKey(TraceKey key, std::int64_t value) const;
        Traced forTraceKeyThreshold(TraceKey key, std::int64_t threshold) const;
        Traced forAnyTraceKeyOf(std::initializer_list<TraceKey> keys) const;
        Traced forAnyTraceKeyOf(const QStringList& keys) const;
        Traced forAllTraceKeysOf(std::initializer_list<TraceKey> keys) const;
        Traced forAllTraceKeysOf(const QStringList& keys) const;
        Traced forAnyTraceKey() const;

    private:
        template <class... A>
        QString compose(Format format, const A&... args) const
        {
            return velmor::withFormatArgs([&](velmor::FormatArgs list) { return composePlain(format, list); }, shown(args)...);
        }
        QString composePlain(Format format, velmor::FormatArgs args) const;
        // The line with the caller's text in front, when there is a caller.
        QString withCaller(QString line) const;

        std::optional<Caller> m_caller;
        bool m_gate;
    };

    // ---- A trace mode whose test has already run: it only takes a format.
    class QKFOUNDATION_EXPORT Traced {
    public:
        template <class... A>
        void logUsingFormat(Format format, const A&... args) const
        {
            if (m_passed && !format.isNull())
                writeLine(line(format, args...));
        }
        template <class... A>
        std::optional<QString> logStringUsingFormat(Format format, const A&... args) const
        {
            if (!m_passed || format.isNull())
                return std::nullopt;
            return line(format, args...);
        }
        void logUsingFormatv(Format format, velmor::FormatArgs args) const;
        std::optional<QString> logStringUsingFormatv(Format format, velmor::FormatArgs args) const;

        bool passed() const { return m_passed; }

    private:
        friend class Gated;
        enum class Mode { OneKey, Value, Threshold, AnyOf, AllOf, AnyKey };

        // Not defaulted: a failed test returns this on every call, and a defaulted one
        // would have `return {}` clear the whole object first.
        Traced() {} // NOLINT(modernize-use-equals-default)
        Traced(const std::optional<Caller>& caller, Mode mode, QString label, std::int64_t number)
            : m_caller(caller),
              m_passed(true),
              m_mode(mode),
              m_label(std::move(label)),
              m_number(number)
        {}

        template <class... A>
        QString line(Format format, const A&... args) const
        {
            return velmor::withFormatArgs([&](velmor::FormatArgs list) { return compose(format, list); }, shown(args)...);
        }
        QString compose(Format format, velmor::FormatArgs args) const;

        std::optional<Caller> m_caller;
        bool m_passed = false;
        Mode m_mode = Mode::OneKey;
        QString m_label;           // the key, or the joined keys; built only when the test passed
        std::int64_t m_number = 0; // value or threshold
    };

    // ---- A caller: it must be followed by a gate.
    class QKFOUNDATION_EXPORT WithCaller {
    public:
        explicit WithCaller(const Caller& caller)
            : m_caller(caller)
        {}
        Gated logAlways(bool gate) const { return Gated(m_caller, gate); }

    private:
        Caller m_caller;
    };

    // Caller axis. An instance is marked "-", a class "+", a null caller "<<no instance>>",
    // a pointer that is no Object "?". Inline, so that a call whose gate is NO costs
    // nothing for its caller.
    static WithCaller logSelf(const velmor::Object* instance, const char* method)
    {
        Caller caller;
        caller.kind = instance ? Caller::Kind::Instance : Caller::Kind::None;
        caller.instance = instance;
        caller.method = method;
        return WithCaller(caller);
    }
    static WithCaller logSelf(const void* unknown, const char* method)
    {
        Caller caller;
        caller.kind = unknown ? Caller::Kind::Unknown : Caller::Kind::None;
        caller.address = unknown;
        caller.method = method;
        return WithCaller(caller);
    }
    static WithCaller logSelf(std::nullptr_t, const char* method)
    {
        Caller caller;
        caller.method = method;
        return WithCaller(caller);
    }
    // A trace line's usual start in one call: the caller, gate YES and one trace key;
    // logSelf(instance, method).logAlways(true).forTraceKey(key).
    template <class Instance>
    static Traced traceSelf(const Instance* instance, const char* method, TraceKey key)
    {
        return logSelf(instance, method).logAlways(true).forTraceKey(key);
    }
    static Traced traceSelf(std::nullptr_t, const char* method, TraceKey key)
    {
        return logSelf(nullptr, method).logAlways(true).forTraceKey(key);
    }
    template <class T>
    static WithCaller logClass(const char* method)
    {
        return logClass(typeid(T), method);
    }
    static WithCaller logClass(const std::type_info& type, const char* method)
    {
        Caller caller;
        caller.kind = Caller::Kind::Class;
        caller.type = &type;
        caller.method = method;
        return WithCaller(caller);
    }
    static WithCaller logFunctionName(const char* name)
    {
        Caller caller;
        caller.kind = Caller::Kind::Function;
        caller.function = name;
        return WithCaller(caller);
    }

    // Gate axis without a caller.
    static Gated logAlways(bool gate) { return Gated(std::nullopt, gate); }

    // The forms without a gate: no caller, gate YES.
    static void log(const QString& line) { logAlways(true).log(line); }
    static std::optional<QString> logString(const QString& line) { return logAlways(true).logString(line); }
    template <class... A>
    static void logWithFormat(Format format, const A&... args)
    {
        logAlways(true).logWithFormat(format, args...);
    }
    template <class... A>
    static std::optional<QString> logStringWithFormat(Format format, const A&... args)
    {
        return logAlways(true).logStringWithFormat(format, args...);
    }
    static void logWithFormatv(Format format, velmor::FormatArgs args) { logAlways(true).logWithFormatv(format, args); }
    static std::optional<QString> logStringWithFormatv(Format format, velmor::FormatArgs args)
    {
        return logAlways(true).logStringWithFormatv(format, args);
    }
    static Traced forTraceKey(TraceKey key) { return logAlways(true).forTraceKey(key); }
    static Traced forTraceKey(TraceKey key, std::int64_t value) { return logAlways(true).forTraceKey(key, value); }
    static Traced forTraceKeyThreshold(TraceKey key, std::int64_t threshold)
    {
        return logAlways(true).forTraceKeyThreshold(key, threshold);
    }
    static Traced forAnyTraceKeyOf(std::initializer_list<TraceKey> keys) { return logAlways(true).forAnyTraceKeyOf(keys); }
    static Traced forAnyTraceKeyOf(const QStringList& keys) { return logAlways(true).forAnyTraceKeyOf(keys); }
    static Traced forAllTraceKeysOf(std::initializer_list<TraceKey> keys) { return logAlways(true).forAllTraceKeysOf(keys); }
    static Traced forAllTraceKeysOf(const QStringList& keys) { return logAlways(true).forAllTraceKeysOf(keys); }
    static Traced forAnyTraceKey() { return logAlways(true).forAnyTraceKey(); }

    // ---- Trace-key queries.
    static bool traceKeyIsEnabled(TraceKey key);
    static bool aTraceDefaultValueHasBeenActivated();
    // The keys that are on, in the user defaults' key order.
    static QStringList activatedTraceDefaultsKeys();
    static QStringList activatedTraceDefaultKeys() { return activatedTraceDefaultsKeys(); }
    // Rebuilds the snapshot from the merged user defaults; trace keys changed since the
    // last rebuild take effect from here on.
    static void initializeTraceDefaultsDict();

    // ---- Text helpers.
    static QString methodDescriptionStringForCaller(const Caller& caller);
    static QString functionDescriptionStringForFunctionName(const char* name);
    static const DateFormatter& dateFormatterLong();  // "yyyy-MM-dd HH:mm:ss.SSS"
    static const DateFormatter& dateFormatterShort(); // "yyyyMMdd-HHmm" (log file names)
    static QString formatLongDate(const QDateTime& time) { return dateFormatterLong().stringFromDate(time); }
    static QString formatShortDate(const QDateTime& time) { return dateFormatterShort().stringFromDate(time); }
    // "%@ %@[%d]: " with the current local time (long format), the process name and the
    // process identifier; offered to plug-ins, used by no form.
    static QString logPrefix();

    // The one writer: one record on standard error, "yyyy-MM-dd HH:mm:ss.SSS
    // name[pid:tid] " in front, a line feed added when missing. Never a format; a null
    // line writes nothing.
    static void writeLine(const QString& line);
};

// Routines that do nothing, kept for plug-ins that call them.
template <class... A>
inline void NSDebugLog(QKLog::Format, const A&...)
{}
QKFOUNDATION_EXPORT void NSDebugLogv(QKLog::Format format, velmor::FormatArgs args);
