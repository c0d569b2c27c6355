/*
 * Composes log lines and passes them to the system log, either plainly or only when trace keys in
 * a shared snapshot pass a test. A gated call checks its gate first, then a trace test reads the
 * snapshot under a lock and yields a Traced object that carries the outcome, the label and the
 * number to print. Composing a traced line later uses those stored values and does not consult the
 * snapshot again. A null format or line means there is nothing to log, whereas an empty one still
 * produces a line.
 */
#include "foundation/QKLog.h"

#include "foundation/system_log.h"
#include "foundation/TraceSnapshot.h"

#include "core/outside_text.h"

#include <type_traits>

#include <unistd.h>

using namespace Qt::StringLiterals;
using QKFoundation::TraceSnapshot;
using QKFoundation::TraceState;

namespace {

// The message of a line. Never null, so a line composed from an empty format is still
// written.
QString filled(const QKLog::Format& format, velmor::FormatArgs args)
{
    QString message = format.fill(args);
    if (message.isNull())
        message = QLatin1StringView("");
    return message;
}

// The two overloads let the templates below accept both initializer lists of TraceKey and a
// QStringList.
QAnyStringView viewOf(const QKLog::TraceKey& key)
{
    return key.view();
}

// The view borrows the string's characters, so the key must outlive it.
QAnyStringView viewOf(const QString& key)
{
    return key;
}

// Runs a test on the snapshot under the class lock.
template <class Test>
bool snapshotTest(Test&& test)
{
    return TraceState::shared().withSnapshot(std::forward<Test>(test));
}

// Visits every key instead of stopping at the first hit, because the label names all keys that are
// on: for A, B and C with only B off, it becomes "A/C". Null keys are skipped, and an empty list
// gives false. The label is appended to, so callers pass in an empty one.
template <class Keys>
bool anyKeyIsOn(const Keys& keys, QString& label)
{
    return snapshotTest([&](const TraceSnapshot& snapshot) {
        bool passed = false;
        for (const auto& key : keys) {
            const QAnyStringView view = viewOf(key);
            if (view.isNull() || !snapshot.isOn(view))
                continue;
            if (passed)
                label += u'/';
            label += view.toString();
            passed = true;
        }
        return passed;
    });
}

// Tests all keys before touching the label, so a failure leaves it unchanged. With A and B both on
// it becomes "A+B". A single null key makes the whole test fail.
template <class Keys>
bool allKeysAreOn(const Keys& keys, QString& label)
{
    // Without this check the loop would find no failing key, and an empty list would pass.
    if (std::empty(keys))
        return false;
    // Both passes run inside one call, so the label describes the same snapshot that was tested.
    return snapshotTest([&](const TraceSnapshot& snapshot) {
        for (const auto& key : keys) {
            const QAnyStringView view = viewOf(key);
            if (view.isNull() || !snapshot.isOn(view))
                return false;
        }
        bool first = true;
        for (const auto& key : keys) {
            if (!first)
                label += u'+';
            label += viewOf(key).toString();
            first = false;
        }
        return true;
    });
}

} // namespace

// ---- Formats

QString QKLog::Outside::text() const
{
    const QString null = QStringLiteral("(null)");
    switch (m_kind) {
    case Kind::String: return velmor::loggableOutsideText(*m_string);
    // The first dereference reaches the optional, the second its string; an optional without a
    // value prints as "(null)".
    case Kind::Optional: return *m_optional ? velmor::loggableOutsideText(**m_optional) : null;
    case Kind::Value:
        if (m_value->isNull())
            return null;
        // A string value takes the same route as a plain string instead of being rendered through
        // its description.
        if (m_value->isString())
            return velmor::loggableOutsideText(m_value->string());
        // Control characters the description writes itself (its line breaks) stay.
        return velmor::loggableOutsideValue(*m_value).description().left(4 * velmor::kLoggedOutsideTextLimit);
    }
    return null;
}

// UTF-8 and other non-UTF-16 formats are converted before formatting; UTF-16 ones are passed on as
// views without a copy.
QString QKLog::Format::fill(velmor::FormatArgs args) const
{
    switch (m_kind) {
    case Kind::Utf16: return velmor::formatv(QStringView(m_utf16), args);
    case Kind::Utf8: return velmor::formatv(QString::fromUtf8(m_utf8), args);
    case Kind::String: return velmor::formatv(*m_string, args);
    case Kind::View:
        return m_view.visit([args](auto view) {
            if constexpr (std::is_same_v<decltype(view), QStringView>)
                return velmor::formatv(view, args);
            else
                return velmor::formatv(view.toString(), args);
        });
    }
    // Reached only for a kind outside the cases above; filled() turns this null into an empty
    // message.
    return QString();
}

// ---- Caller text

QString QKLog::Caller::text() const
{
    return methodDescriptionStringForCaller(*this);
}

// Builds a method-style text whose mark tells the kind of caller. For a method bar, a class Foo
// gives "+[Foo bar]", an instance puts "-" before its class and address, and a bare address gets
// "?". With no usable object the result is "[<<no instance>> bar]".
QString QKLog::methodDescriptionStringForCaller(const Caller& caller)
{
    if (caller.kind == Caller::Kind::Function)
        return functionDescriptionStringForFunctionName(caller.function);

    QString mark;
    QString object;
    switch (caller.kind) {
    case Caller::Kind::Instance:
        // The instance is examined when the text is composed, not when the caller is recorded, so
        // it must still be alive then. The cast below finds the start of the most derived object,
        // which can differ from this pointer under multiple inheritance.
        if (caller.instance) {
            mark = u"-"_s;
            // The address of the whole object, as the instance is known elsewhere.
            object = velmor::format(u"(%@ *)%p"_s, caller.instance->className(), dynamic_cast<const void*>(caller.instance));
        }
        break;
    case Caller::Kind::Class:
        if (caller.type) {
            mark = u"+"_s;
            object = velmor::Object::classNameFor(*caller.type);
        }
        break;
    case Caller::Kind::Unknown:
        if (caller.address) {
            mark = u"?"_s;
            object = velmor::format(u"%p"_s, caller.address);
        }
        break;
    case Caller::Kind::None:
    case Caller::Kind::Function: break;
    }
    // Also covers a kind whose pointer was null, since its case then left the object unset.
    if (object.isNull()) {
        mark = QLatin1StringView("");
        object = u"<<no instance>>"_s;
    }
    const QString method = caller.method ? QString::fromUtf8(caller.method) : u"<<no method>>"_s;
    return velmor::format(u"%@[%@ %@]"_s, mark, object, method);
}

// A name with a colon is handled as a source location and loses its folders: "src/net/io.cpp:42"
// becomes "io.cpp:42". Other names get "()" appended. A qualified name such as Foo::bar contains
// colons too, so it comes back without parentheses.
QString QKLog::functionDescriptionStringForFunctionName(const char* name)
{
    if (!name || !*name)
        return u"<<no function name>>()"_s;
    const QString text = QString::fromUtf8(name);
    // When there is no slash, lastIndexOf gives -1 and the text is kept from position 0.
    if (text.contains(u':'))
        return text.mid(text.lastIndexOf(u'/') + 1);
    return velmor::format(u"%@()"_s, text);
}

// ---- Plain forms

void QKLog::Gated::log(const QString& line) const
{
    if (const std::optional<QString> composed = logString(line))
        writeLine(*composed);
}

// An empty optional means the gate was closed or the line was null; an empty line still yields a
// value.
std::optional<QString> QKLog::Gated::logString(const QString& line) const
{
    if (!m_gate || line.isNull())
        return std::nullopt;
    return withCaller(line);
}

// The gate is checked before any formatting, so a closed gate costs no composition work.
void QKLog::Gated::logWithFormatv(Format format, velmor::FormatArgs args) const
{
    if (m_gate && !format.isNull())
        writeLine(composePlain(format, args));
}

std::optional<QString> QKLog::Gated::logStringWithFormatv(Format format, velmor::FormatArgs args) const
{
    if (!m_gate || format.isNull())
        return std::nullopt;
    return composePlain(format, args);
}

QString QKLog::Gated::composePlain(Format format, velmor::FormatArgs args) const
{
    return withCaller(filled(format, args));
}

// The line is passed as an argument and not as part of the format, so a percent sign in it, as in
// "100% done", stays literal.
QString QKLog::Gated::withCaller(QString line) const
{
    if (m_caller)
        return velmor::format(u"%@ %@"_s, m_caller->text(), line);
    return line;
}

// ---- Trace tests

QKLog::Traced QKLog::Gated::forTraceKey(TraceKey traceKey) const
{
    // The view is enough for the test, but the label is stored as a QString copy because the
    // Traced object may outlive the key's characters.
    const QAnyStringView key = traceKey.view();
    if (!m_gate || key.isNull())
        return {};
    if (!snapshotTest([key](const TraceSnapshot& snapshot) { return snapshot.isOn(key); }))
        return {};
    return Traced(m_caller, Traced::Mode::OneKey, key.toString(), 0);
}

// Passes only on an exact match. With key K and value 3, the stored integer must be 3 and the line
// starts with "K=3: ".
QKLog::Traced QKLog::Gated::forTraceKey(TraceKey traceKey, std::int64_t value) const
{
    const QAnyStringView key = traceKey.view();
    if (!m_gate || key.isNull())
        return {};
    if (!snapshotTest([key, value](const TraceSnapshot& snapshot) { return snapshot.integerValue(key) == value; }))
        return {};
    return Traced(m_caller, Traced::Mode::Value, key.toString(), value);
}

// The bound is inclusive. A stored 5 passes a threshold of 3, and the line then shows "K>=3: ",
// the threshold and not the stored number.
QKLog::Traced QKLog::Gated::forTraceKeyThreshold(TraceKey traceKey, std::int64_t threshold) const
{
    const QAnyStringView key = traceKey.view();
    if (!m_gate || key.isNull())
        return {};
    if (!snapshotTest([key, threshold](const TraceSnapshot& snapshot) { return snapshot.integerValue(key) >= threshold; }))
        return {};
    return Traced(m_caller, Traced::Mode::Threshold, key.toString(), threshold);
}

QKLog::Traced QKLog::Gated::forAnyTraceKeyOf(std::initializer_list<TraceKey> keys) const
{
    QString label;
    // The gate comes first, so a closed one skips the lock. The label is filled as a side effect
    // of the test and is complete once it passes.
    if (!m_gate || !anyKeyIsOn(keys, label))
        return {};
    return Traced(m_caller, Traced::Mode::AnyOf, std::move(label), 0);
}

QKLog::Traced QKLog::Gated::forAnyTraceKeyOf(const QStringList& keys) const
{
    QString label;
    if (!m_gate || !anyKeyIsOn(keys, label))
        return {};
    return Traced(m_caller, Traced::Mode::AnyOf, std::move(label), 0);
}

QKLog::Traced QKLog::Gated::forAllTraceKeysOf(std::initializer_list<TraceKey> keys) const
{
    QString label;
    if (!m_gate || !allKeysAreOn(keys, label))
        return {};
    return Traced(m_caller, Traced::Mode::AllOf, std::move(label), 0);
}

QKLog::Traced QKLog::Gated::forAllTraceKeysOf(const QStringList& keys) const
{
    QString label;
    if (!m_gate || !allKeysAreOn(keys, label))
        return {};
    return Traced(m_caller, Traced::Mode::AllOf, std::move(label), 0);
}

// No label is stored, since compose() writes the fixed word "Trace" for this mode.
QKLog::Traced QKLog::Gated::forAnyTraceKey() const
{
    if (!m_gate || !snapshotTest([](const TraceSnapshot& snapshot) { return snapshot.anyKeyActive(); }))
        return {};
    return Traced(m_caller, Traced::Mode::AnyKey, QString(), 0);
}

// ---- Traced lines

void QKLog::Traced::logUsingFormatv(Format format, velmor::FormatArgs args) const
{
    if (m_passed && !format.isNull())
        writeLine(compose(format, args));
}

std::optional<QString> QKLog::Traced::logStringUsingFormatv(Format format, velmor::FormatArgs args) const
{
    if (!m_passed || format.isNull())
        return std::nullopt;
    return compose(format, args);
}

// Puts the label, any number and the caller text in front of the message, leaving the caller out
// when none was given.
QString QKLog::Traced::compose(Format format, velmor::FormatArgs args) const
{
    const QString message = filled(format, args);
    if (m_caller) {
        const QString caller = m_caller->text();
        switch (m_mode) {
        // The label already holds its keys joined by "/" or "+", so these modes share one layout.
        case Mode::OneKey:
        case Mode::AnyOf:
        case Mode::AllOf: return velmor::format(u"%@: %@ %@"_s, m_label, caller, message);
        case Mode::Value: return velmor::format(u"%@=%ld: %@ %@"_s, m_label, m_number, caller, message);
        case Mode::Threshold: return velmor::format(u"%@>=%ld: %@ %@"_s, m_label, m_number, caller, message);
        case Mode::AnyKey: return velmor::format(u"Trace: %@ %@"_s, caller, message);
        }
    } else {
        switch (m_mode) {
        case Mode::OneKey:
        case Mode::AnyOf:
        case Mode::AllOf: return velmor::format(u"%@: %@"_s, m_label, message);
        case Mode::Value: return velmor::format(u"%@=%ld: %@"_s, m_label, m_number, message);
        case Mode::Threshold: return velmor::format(u"%@>=%ld: %@"_s, m_label, m_number, message);
        case Mode::AnyKey: return velmor::format(u"Trace: %@"_s, message);
        }
    }
    // Reached only for a mode outside the cases above, and then the bare message is returned.
    return message;
}

// ---- Trace-key queries

bool QKLog::traceKeyIsEnabled(TraceKey traceKey)
{
    // A null key answers false without taking the lock.
    const QAnyStringView key = traceKey.view();
    return !key.isNull() && snapshotTest([key](const TraceSnapshot& snapshot) { return snapshot.isOn(key); });
}

bool QKLog::aTraceDefaultValueHasBeenActivated()
{
    return snapshotTest([](const TraceSnapshot& snapshot) { return snapshot.anyKeyActive(); });
}

QStringList QKLog::activatedTraceDefaultsKeys()
{
    // Calls withSnapshot directly because snapshotTest can only return a bool.
    return TraceState::shared().withSnapshot([](const TraceSnapshot& snapshot) { return snapshot.activeKeys(); });
}

// Traced objects created before the rebuild keep the outcome of their earlier test.
void QKLog::initializeTraceDefaultsDict()
{
    TraceState::shared().rebuild();
}

// ---- Text helpers and the writer

QString QKLog::DateFormatter::stringFromDate(const QDateTime& time) const
{
    return time.toString(m_pattern);
}

const QKLog::DateFormatter& QKLog::dateFormatterLong()
{
    // Built on first use, which the language makes thread-safe, and deliberately never deleted, so
    // logging from static destructors still finds it.
    static const DateFormatter* const formatter = new DateFormatter(u"yyyy-MM-dd HH:mm:ss.zzz"_s);
    return *formatter;
}

// Resolves only to the minute, so two times within the same minute give equal text.
const QKLog::DateFormatter& QKLog::dateFormatterShort()
{
    static const DateFormatter* const formatter = new DateFormatter(u"yyyyMMdd-HHmm"_s);
    return *formatter;
}

// Uses local time with milliseconds and ends in a colon and a space, so a message can be appended
// directly.
QString QKLog::logPrefix()
{
    return velmor::format(u"%@ %@[%d]: "_s, formatLongDate(QDateTime::currentDateTime()), QKFoundation::processName(),
                          static_cast<int>(getpid()));
}

// The gated and traced log calls both end here. A null line is dropped, an empty one is written.
void QKLog::writeLine(const QString& line)
{
    if (!line.isNull())
        QKFoundation::systemLog(line);
}

// Does nothing with its arguments, though callers still evaluate them.
void NSDebugLogv(QKLog::Format, velmor::FormatArgs) {}
