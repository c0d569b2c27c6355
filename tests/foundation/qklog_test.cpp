/*
 * Pins down how a log line is gated, composed and written. Calls chain from an optional caller
 * through a gate to an optional trace mode, and end in a form that either returns the line or
 * writes it to stderr; most checks use the returned line, and captured stderr covers the writer.
 * Trace modes read a snapshot of the standard user defaults that changes when
 * initializeTraceDefaultsDict runs, not when a default is set. Further tests rebuild that snapshot
 * while other threads log, and check that records from several threads stay whole.
 */
#include "foundation/QKLog.h"

#include "captured_stderr.h"
#include "log_messages.h"

#include "core/assertion_handler.h"
#include "core/exception.h"
#include "core/user_defaults.h"
#include "fresh_defaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using velmor::test::CapturedStderr;
using velmor::test::logMessages;

// Counts how often its class name is asked for. Tests use the count to show that the caller text
// is not built for a line that a gate or trace key holds back.
class Probe : public velmor::Object {
public:
    QString className() const override
    {
        ++classNameCalls;
        return velmor::Object::className();
    }
    // Mutable because className is const.
    mutable int classNameCalls = 0;
};

// The virtual destructor and the field give this base a size of its own, so in Mixed the Object
// part starts at an offset and its address differs from that of the whole.
class Unrelated {
public:
    virtual ~Unrelated() = default;
    int padding = 0;
};

// An Object that is not the first base: its Object part lies inside the whole object.
class Mixed : public Unrelated, public velmor::Object {};

// An argument that counts its conversions into a format argument.
struct CountingArgument {
    // The count lives outside the argument, because the conversion is const and copies of the
    // argument must add to the same total.
    int* conversions;
    operator velmor::FormatArg() const
    {
        ++*conversions;
        return velmor::FormatArg(7);
    }
};

QString pointerText(const void* p)
{
    return QString::asprintf("%p", p);
}

class QKLogTest : public testing::Test {
protected:
    // Replacing the defaults is not enough: the snapshot belongs to the process and would keep the
    // keys of the test before. Rebuilding it from an empty domain starts each test with its trace
    // keys off.
    void SetUp() override
    {
        velmor::test::useFreshStandardDefaults(u"qklog-test"_s);
        setTraceDefaults({});
    }

    static void setTraceDefaults(const velmor::Dictionary& values)
    {
        // The domain is replaced as a whole, so keys from an earlier call in the same test are
        // gone. The rebuild has to come second, or the snapshot would hold the old values.
        velmor::UserDefaults::standard().setPersistentDomain(values);
        QKLog::initializeTraceDefaultsDict();
    }
};

// ---- The forms that must not exist: a ready string in a traced mode, a caller without a gate.

template <class T>
concept TakesReadyString = requires(const T& step, const QString& text)
{
    // Inside a requires expression a missing member makes the concept false instead of stopping
    // the build, which is what lets the assertions below state that a form does not exist.
    step.log(text);
    step.logString(text);
};
template <class T>
concept ChoosesTraceMode = requires(const T& step)
{
    step.forTraceKey(u"TraceX");
};
template <class T>
concept FormatsMessage = requires(const T& step)
{
    step.logWithFormat(u"%d", 1);
};

static_assert(TakesReadyString<QKLog::Gated> && ChoosesTraceMode<QKLog::Gated> && FormatsMessage<QKLog::Gated>);
static_assert(!TakesReadyString<QKLog::Traced>);
// A caller alone offers no way to log or to pick a trace mode: the chain has to pass through
// logAlways, which turns it into a Gated.
static_assert(!TakesReadyString<QKLog::WithCaller> && !ChoosesTraceMode<QKLog::WithCaller> && !FormatsMessage<QKLog::WithCaller>);

// ---- Caller text

TEST_F(QKLogTest, CallerTextNamesTheKindOfCaller)
{
    Probe probe;
    // Static type Object, dynamic type Probe: the text must name the dynamic one.
    const velmor::Object* asBase = &probe;
    Mixed mixed;
    const velmor::Object* mixedPart = &mixed;
    int plain = 0;

    struct Case {
        const char* name;
        // Held as a function so that the caller is built inside the loop, under the trace that
        // names the case.
        std::function<QKLog::WithCaller()> caller;
        QString expected;
    };
    // The leading sign tells the kinds apart: - for an instance, + for a class, ? for a bare
    // address whose class is unknown. A null caller has no sign and no address. Routine names get
    // () unless they contain a colon, and folders before the last slash are dropped, so
    // src/app/Dialer.mm:dial: becomes Dialer.mm:dial:. Null parts are replaced by a marker in
    // double angle brackets, and the line is still written.
    const Case cases[] = {
        {"instance", [&] { return QKLog::logSelf(&probe, "connect"); }, "-[(Probe *)" + pointerText(&probe) + " connect]"},
        {"instance through its base", [&] { return QKLog::logSelf(asBase, "connect"); }, "-[(Probe *)" + pointerText(&probe) + " connect]"},
        {"whole object's address", [&] { return QKLog::logSelf(mixedPart, "run"); }, "-[(Mixed *)" + pointerText(&mixed) + " run]"},
        {"class", [] { return QKLog::logClass<Probe>("sharedProbe"); }, u"+[Probe sharedProbe]"_s},
        {"null caller", [] { return QKLog::logSelf(nullptr, "connect"); }, u"[<<no instance>> connect]"_s},
        {"null object pointer", [] { return QKLog::logSelf(static_cast<const velmor::Object*>(nullptr), "connect"); },
         u"[<<no instance>> connect]"_s},
        {"unknown class", [&] { return QKLog::logSelf(static_cast<const void*>(&plain), "poke"); }, "?[" + pointerText(&plain) + " poke]"},
        {"null operation", [&] { return QKLog::logSelf(&probe, nullptr); }, "-[(Probe *)" + pointerText(&probe) + " <<no method>>]"},
        {"routine", [] { return QKLog::logFunctionName("refreshStatus"); }, u"refreshStatus()"_s},
        {"routine with a colon", [] { return QKLog::logFunctionName("makeCallToNumber:"); }, u"makeCallToNumber:"_s},
        {"colon and folders", [] { return QKLog::logFunctionName("src/app/Dialer.mm:dial:"); }, u"Dialer.mm:dial:"_s},
        {"null routine", [] { return QKLog::logFunctionName(nullptr); }, u"<<no function name>>()"_s},
        {"empty routine", [] { return QKLog::logFunctionName(""); }, u"<<no function name>>()"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.caller().logAlways(true).logString(u"message"_s), c.expected + u" message"_s);
    }
}

// The one-call start of a trace line names the same caller, in every caller form, and
// stays silent while its key is off.
TEST_F(QKLogTest, TraceSelfWritesTheLineOfItsLongForm)
{
    setTraceDefaults({{u"TraceOn"_s, u"YES"_s}, {u"TraceOff"_s, u"NO"_s}});
    Probe probe;
    int plain = 0;
    // Here the key label comes before the caller, and the message after both.
    EXPECT_EQ(QKLog::traceSelf(&probe, "dial", u"TraceOn").logStringUsingFormat(u"up %d", 5),
              "TraceOn: -[(Probe *)" + pointerText(&probe) + " dial] up 5");
    EXPECT_EQ(QKLog::traceSelf(static_cast<const void*>(&plain), "poke", u"TraceOn").logStringUsingFormat(u"up"),
              "TraceOn: ?[" + pointerText(&plain) + " poke] up");
    EXPECT_EQ(QKLog::traceSelf(nullptr, "dial", u"TraceOn").logStringUsingFormat(u"up"), u"TraceOn: [<<no instance>> dial] up"_s);
    EXPECT_EQ(QKLog::traceSelf(&probe, "dial", u"TraceOff").logStringUsingFormat(u"up"), std::nullopt);
}

// ---- The lines of the seven trace modes

TEST_F(QKLogTest, LinesFollowTheTemplateOfTheirMode)
{
    setTraceDefaults({{u"TraceOn"_s, u"YES"_s}, {u"TraceLevel"_s, 3}, {u"TraceOff"_s, u"NO"_s}});
    const QString name = u"line 4"_s;
    // The forms ending in v take this prepared list, the others take the same two values directly;
    // using both across the table shows that they compose the same message.
    const velmor::FormatArg listed[] = {velmor::FormatArg(name), velmor::FormatArg(5)};
    const velmor::FormatArgs list(listed);
    // Returns a new gated caller on each use, so no case depends on another.
    const auto f = [] { return QKLog::logFunctionName("dial").logAlways(true); };

    struct Case {
        const char* name;
        std::function<std::optional<QString>()> line;
        QString expected;
    };
    // A trace line is label, colon, caller if there is one, then message. The label of the value
    // and threshold modes carries the number asked for, not the stored one: TraceLevel is 3, yet a
    // threshold of -2 gives TraceLevel>=-2. With any-of the label leaves out keys that are off,
    // and the mode without a key is labelled plain Trace.
    const Case cases[] = {
        {"plain", [&] { return QKLog::logStringWithFormat(u"%@ up %d", name, 5); }, u"line 4 up 5"_s},
        {"plain, caller", [&] { return f().logStringWithFormatv(u"%@ up %d", list); }, u"dial() line 4 up 5"_s},
        {"one key", [&] { return QKLog::forTraceKey(u"TraceOn").logStringUsingFormat(u"%@ up %d", name, 5); }, u"TraceOn: line 4 up 5"_s},
        {"one key, caller", [&] { return f().forTraceKey(u"TraceOn").logStringUsingFormatv(u"%@ up %d", list); },
         u"TraceOn: dial() line 4 up 5"_s},
        {"value", [&] { return QKLog::forTraceKey(u"TraceLevel", 3).logStringUsingFormatv(u"%@ up %d", list); },
         u"TraceLevel=3: line 4 up 5"_s},
        {"value, caller", [&] { return f().forTraceKey(u"TraceLevel", 3).logStringUsingFormat(u"%@ up %d", name, 5); },
         u"TraceLevel=3: dial() line 4 up 5"_s},
        {"threshold", [&] { return QKLog::forTraceKeyThreshold(u"TraceLevel", -2).logStringUsingFormatv(u"%@ up %d", list); },
         u"TraceLevel>=-2: line 4 up 5"_s},
        {"threshold, caller", [&] { return f().forTraceKeyThreshold(u"TraceLevel", 3).logStringUsingFormat(u"%@ up %d", name, 5); },
         u"TraceLevel>=3: dial() line 4 up 5"_s},
        {"any of",
         [&] {
             // A braced list of literals and a QStringList are both accepted; the cases alternate
             // between them.
             return QKLog::forAnyTraceKeyOf({u"TraceOff", u"TraceOn"}).logStringUsingFormatv(u"%@ up %d", list);
         },
         u"TraceOn: line 4 up 5"_s},
        {"any of, caller", [&] { return f().forAnyTraceKeyOf(QStringList{u"TraceOn"_s}).logStringUsingFormat(u"%@ up %d", name, 5); },
         u"TraceOn: dial() line 4 up 5"_s},
        {"all of",
         [&] {
             return QKLog::forAllTraceKeysOf({u"TraceOn", u"TraceLevel"}).logStringUsingFormat(u"%@ up %d", name, 5);
         },
         u"TraceOn+TraceLevel: line 4 up 5"_s},
        {"all of, caller",
         [&] {
             // The label keeps the order of the arguments, here the reverse of the case above.
             return f().forAllTraceKeysOf(QStringList{u"TraceLevel"_s, u"TraceOn"_s}).logStringUsingFormatv(u"%@ up %d", list);
         },
         u"TraceLevel+TraceOn: dial() line 4 up 5"_s},
        {"any trace key", [&] { return QKLog::forAnyTraceKey().logStringUsingFormat(u"%@ up %d", name, 5); }, u"Trace: line 4 up 5"_s},
        {"any trace key, caller", [&] { return f().forAnyTraceKey().logStringUsingFormatv(u"%@ up %d", list); },
         u"Trace: dial() line 4 up 5"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.line(), std::optional<QString>(c.expected));
    }
}

TEST_F(QKLogTest, FormatsAreTakenInEveryTextForm)
{
    const QString stored = u"%@ is %d"_s;
    const QString name = u"Zoë"_s;
    const QString head = u"%@"_s;
    const QLatin1StringView latin1("%@ is %d");
    EXPECT_EQ(QKLog::logStringWithFormat(u"%@ is %d", name, 2), u"Zoë is 2"_s);
    // A narrow literal is read as UTF-8, so the telephone sign arrives as one character.
    EXPECT_EQ(QKLog::logStringWithFormat("%@ is %d ☎", name, 2), u"Zoë is 2 ☎"_s);
    EXPECT_EQ(QKLog::logStringWithFormat(stored, name, 2), u"Zoë is 2"_s);
    // This view ends after %@ while the text behind it goes on with " is %d". Reading up to the
    // terminating zero would pick up a second specifier with no argument for it.
    EXPECT_EQ(QKLog::logStringWithFormat(QStringView(stored).left(2), name), u"Zoë"_s);
    EXPECT_EQ(QKLog::logStringWithFormat(latin1, name, 2), u"Zoë is 2"_s);
    EXPECT_EQ(QKLog::logStringWithFormat(head + u" is %d", name, 2), u"Zoë is 2"_s);
    EXPECT_EQ(QKLog::logStringWithFormat(static_cast<const char16_t*>(nullptr)), std::nullopt);
    EXPECT_EQ(QKLog::logStringWithFormat(static_cast<const char*>(nullptr)), std::nullopt);
    // Typed and untyped null pointers must all compile without ambiguity and give no line.
    EXPECT_EQ(QKLog::logStringWithFormat(nullptr), std::nullopt);
}

TEST_F(QKLogTest, WriteFormsWriteTheLineTheirStringFormsReturn)
{
    setTraceDefaults({{u"TraceOn"_s, u"YES"_s}});
    Probe probe;
    const auto withCaller = [&] { return QKLog::logSelf(&probe, "ring").logAlways(true); };
    // The expected line comes from the string form plus the key label, so the test compares the
    // two forms with each other instead of repeating the caller text.
    const QString expected = "TraceOn: " + withCaller().logString(u"call 3"_s).value();

    CapturedStderr captured;
    withCaller().forTraceKey(u"TraceOn").logUsingFormat(u"call %d", 3);
    // An empty argument list is valid when the format has no specifiers.
    QKLog::logAlways(true).forTraceKey(u"TraceOn").logUsingFormatv(u"plain", {});
    QKLog::logWithFormat(u"%@ %@", u"two"_s, u"words"_s);
    withCaller().log(u"ready"_s);
    EXPECT_EQ(logMessages(captured.text()),
              QStringList({expected, u"TraceOn: plain"_s, u"two words"_s, withCaller().logString(u"ready"_s).value()}));
}

TEST_F(QKLogTest, NullGateFormatOrKeyYieldsNoLine)
{
    setTraceDefaults({{u"TraceOn"_s, u"YES"_s}});
    // Null, as opposed to empty: a null string suppresses the line, while an empty format further
    // down yields an empty line.
    const QString nullString;
    EXPECT_EQ(QKLog::logAlways(false).logString(u"x"_s), std::nullopt);
    EXPECT_EQ(QKLog::logAlways(false).logStringWithFormat(u"x"), std::nullopt);
    EXPECT_EQ(QKLog::logAlways(false).forTraceKey(u"TraceOn").logStringUsingFormat(u"x"), std::nullopt);
    EXPECT_EQ(QKLog::logString(nullString), std::nullopt);
    EXPECT_EQ(QKLog::logStringWithFormat(nullString), std::nullopt);
    EXPECT_EQ(QKLog::forTraceKey(u"TraceOn").logStringUsingFormat(nullString), std::nullopt);
    EXPECT_EQ(QKLog::forTraceKey(QAnyStringView()).logStringUsingFormat(u"x"), std::nullopt);
    // An absent key reads as 0, so a null key compared with 0 would pass if it were merely looked
    // up. It has to be refused before the comparison.
    EXPECT_EQ(QKLog::forTraceKey(nullString, 0).logStringUsingFormat(u"x"), std::nullopt);
    // An empty format is a line all the same.
    EXPECT_EQ(QKLog::logStringWithFormat(u""), std::optional<QString>(u""_s));

    // Suppressed lines must leave no trace at all on stderr, not even a prefix or a line feed.
    CapturedStderr captured;
    QKLog::logAlways(false).log(u"gated"_s);
    QKLog::log(nullString);
    QKLog::logSelf(nullptr, "m").logAlways(false).logWithFormat(u"gated %d", 1);
    QKLog::forTraceKey(QAnyStringView()).logUsingFormat(u"no key");
    EXPECT_EQ(captured.text(), QString());
}

// ---- Trace tests

TEST_F(QKLogTest, TraceKeysReadTheirTruthAndIntegerValues)
{
    // One value per way of writing a default: words, numbers, digit strings, fractions, a boolean
    // and a type that is neither text nor number.
    setTraceDefaults({
        {u"TraceYes"_s, u"YES"_s},
        {u"TraceYesLower"_s, u"yes"_s},
        {u"TraceNumberOne"_s, 1},
        {u"TraceStringOne"_s, u"1"_s},
        {u"TraceLeadingDigits"_s, u"12 lines"_s},
        {u"TraceNegative"_s, -3},
        {u"TraceHalf"_s, 0.5},
        {u"TraceTwoAndAHalf"_s, 2.5},
        {u"TraceBool"_s, true},
        {u"TraceNo"_s, u"NO"_s},
        {u"TraceZero"_s, 0},
        {u"TraceEmpty"_s, u""_s},
        {u"TraceList"_s, velmor::Array{1}},
    });
    struct Case {
        const char16_t* key;
        bool on;
        std::int64_t integer;
    };
    // Truth and integer are read separately. YES is on but has the integer 0, because it has no
    // digits; "12 lines" is on and reads as 12. Fractions are cut first, so 0.5 is off and 2.5 is
    // 2. Any nonzero number is on, negative ones included. An array and an absent key both read as
    // off and 0.
    const Case cases[] = {
        {u"TraceYes", true, 0},       {u"TraceYesLower", true, 0},       {u"TraceNumberOne", true, 1},
        {u"TraceStringOne", true, 1}, {u"TraceLeadingDigits", true, 12}, {u"TraceNegative", true, -3},
        {u"TraceHalf", false, 0},     {u"TraceTwoAndAHalf", true, 2},    {u"TraceBool", true, 1},
        {u"TraceNo", false, 0},       {u"TraceZero", false, 0},          {u"TraceEmpty", false, 0},
        {u"TraceList", false, 0},     {u"TraceAbsent", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.key).toStdString());
        EXPECT_EQ(QKLog::traceKeyIsEnabled(c.key), c.on);
        EXPECT_EQ(QKLog::forTraceKey(c.key).passed(), c.on);
        EXPECT_EQ(QKLog::forAnyTraceKeyOf({c.key}).passed(), c.on);
        EXPECT_EQ(QKLog::forAllTraceKeysOf({c.key}).passed(), c.on);
        // Value and threshold modes look at the integer and not at the truth: TraceNo is off, yet
        // passes when asked for 0.
        EXPECT_TRUE(QKLog::forTraceKey(c.key, c.integer).passed());
        EXPECT_FALSE(QKLog::forTraceKey(c.key, c.integer + 1).passed());
        EXPECT_TRUE(QKLog::forTraceKeyThreshold(c.key, c.integer).passed());
        EXPECT_TRUE(QKLog::forTraceKeyThreshold(c.key, c.integer - 1).passed());
        EXPECT_FALSE(QKLog::forTraceKeyThreshold(c.key, c.integer + 1).passed());
    }
    // The list is sorted by name and holds the keys that are on, so TraceNo, TraceZero and the
    // others that read as off are missing.
    EXPECT_EQ(QKLog::activatedTraceDefaultsKeys(),
              QStringList({u"TraceBool"_s, u"TraceLeadingDigits"_s, u"TraceNegative"_s, u"TraceNumberOne"_s, u"TraceStringOne"_s,
                           u"TraceTwoAndAHalf"_s, u"TraceYes"_s, u"TraceYesLower"_s}));
    EXPECT_TRUE(QKLog::aTraceDefaultValueHasBeenActivated());
}

TEST_F(QKLogTest, OnlyKeysBeginningWithTraceCount)
{
    // The prefix is matched with its exact case and at the start of the name. All three values are
    // YES, so only the names can keep them out.
    setTraceDefaults({{u"traceLower"_s, u"YES"_s}, {u"TRACEUpper"_s, u"YES"_s}, {u"ShowTrace"_s, u"YES"_s}});
    EXPECT_FALSE(QKLog::traceKeyIsEnabled(u"traceLower"));
    EXPECT_FALSE(QKLog::forTraceKey(u"TRACEUpper").passed());
    EXPECT_FALSE(QKLog::aTraceDefaultValueHasBeenActivated());
    EXPECT_FALSE(QKLog::forAnyTraceKey().passed());
    EXPECT_EQ(QKLog::activatedTraceDefaultKeys(), QStringList());
}

TEST_F(QKLogTest, KeysAreFoundInEveryTextEncoding)
{
    setTraceDefaults({{u"TraceCall"_s, u"YES"_s}, {u"TraceÄnderung"_s, u"YES"_s}, {u"TraceZ"_s, u"NO"_s}});
    const QString callKey = u"TraceCall"_s;
    // A lookup that took the array's full length of 16 would carry the zeros along and miss the
    // key, which is 9 characters long.
    const char16_t padded[16] = u"TraceCall"; // zeros after the text
    // The same letter Ä is one UTF-16 unit in the first form, two UTF-8 bytes in the second and
    // the single byte c4 in Latin-1. All three must find the one stored key.
    const QKLog::TraceKey keys[] = {u"TraceCall",     "TraceCall",          QLatin1StringView("TraceCall"),
                                    callKey,          QStringView(callKey), padded,
                                    u"TraceÄnderung", "TraceÄnderung",      QLatin1StringView("Trace\xc4nderung")};
    for (const QKLog::TraceKey& key : keys) {
        SCOPED_TRACE(key.view().toString().toStdString());
        EXPECT_TRUE(QKLog::traceKeyIsEnabled(key));
        // YES has the integer value 0, so asking for 0 has to pass here.
        EXPECT_TRUE(QKLog::forTraceKey(key, 0).passed());
    }
    // One character short and one too many: a key matches by its whole name, not by a common
    // beginning.
    EXPECT_FALSE(QKLog::traceKeyIsEnabled("TraceCal"));
    EXPECT_FALSE(QKLog::traceKeyIsEnabled(u"TraceCalls"));
    EXPECT_FALSE(QKLog::traceKeyIsEnabled(u"TraceZ"));
}

// More keys on than the snapshot's filter of keys that are on has bits: keys that are off
// or absent meet the bits of keys that are on, and must still be read as they are.
TEST_F(QKLogTest, EachOfManyKeysIsReadAsSet)
{
    velmor::Dictionary defaults;
    for (int i = 0; i < 300; ++i)
        defaults.insert(u"TraceKey%1"_s.arg(i), i % 3 == 0 ? u"YES"_s : u"NO"_s);
    setTraceDefaults(defaults);
    // The upper half was never set. TraceKey300, for instance, is divisible by 3 but absent, so it
    // must read as off.
    for (int i = 0; i < 600; ++i) {
        const QString key = u"TraceKey%1"_s.arg(i);
        EXPECT_EQ(QKLog::traceKeyIsEnabled(key), i < 300 && i % 3 == 0) << key.toStdString();
    }
}

TEST_F(QKLogTest, SeveralKeysJoinTheirLabels)
{
    setTraceDefaults({{u"TraceA"_s, u"NO"_s}, {u"TraceB"_s, u"YES"_s}, {u"TraceC"_s, 1}});
    // Any-of joins the keys that are on with a slash, all-of joins its keys with a plus, both in
    // the order given.
    EXPECT_EQ(QKLog::forAnyTraceKeyOf({u"TraceA", u"TraceB", u"TraceC"}).logStringUsingFormat(u"m"), u"TraceB/TraceC: m"_s);
    EXPECT_EQ(QKLog::forAllTraceKeysOf({u"TraceC", u"TraceB"}).logStringUsingFormat(u"m"), u"TraceC+TraceB: m"_s);
    EXPECT_EQ(QKLog::forAllTraceKeysOf({u"TraceB", u"TraceA"}).logStringUsingFormat(u"m"), std::nullopt);
    EXPECT_EQ(QKLog::forAnyTraceKeyOf({u"TraceA", u"TraceMissing"}).logStringUsingFormat(u"m"), std::nullopt);
    // An empty array writes nothing in either mode.
    EXPECT_EQ(QKLog::forAnyTraceKeyOf(QStringList()).logStringUsingFormat(u"m"), std::nullopt);
    // "All of nothing" would be true in plain logic; an empty list is treated as not passed
    // instead.
    EXPECT_EQ(QKLog::forAllTraceKeysOf(QStringList()).logStringUsingFormat(u"m"), std::nullopt);
    EXPECT_EQ(QKLog::forAllTraceKeysOf(std::initializer_list<QKLog::TraceKey>{}).logStringUsingFormat(u"m"), std::nullopt);
}

TEST_F(QKLogTest, ChangedKeysTakeEffectAtTheNextRebuild)
{
    setTraceDefaults({{u"TraceLate"_s, u"NO"_s}});
    EXPECT_FALSE(QKLog::traceKeyIsEnabled(u"TraceLate"));

    // Both calls change the defaults but not the snapshot, so the checks before the rebuild still
    // see TraceLate off and TraceRegistered absent.
    velmor::UserDefaults::standard().setObject(u"TraceLate"_s, u"YES"_s);
    velmor::UserDefaults::standard().registerDefaults({{u"TraceRegistered"_s, 4}});
    EXPECT_FALSE(QKLog::forTraceKey(u"TraceLate").passed());
    EXPECT_FALSE(QKLog::forTraceKey(u"TraceRegistered", 4).passed());
    EXPECT_FALSE(QKLog::aTraceDefaultValueHasBeenActivated());

    QKLog::initializeTraceDefaultsDict();
    EXPECT_TRUE(QKLog::forTraceKey(u"TraceLate").passed());
    // Registered defaults enter the snapshot as well as stored ones, with their integer values.
    EXPECT_TRUE(QKLog::forTraceKey(u"TraceRegistered", 4).passed());
    EXPECT_EQ(QKLog::activatedTraceDefaultsKeys(), QStringList({u"TraceLate"_s, u"TraceRegistered"_s}));

    velmor::UserDefaults::standard().removeObject(u"TraceLate"_s);
    // Removal waits for the rebuild too: the key stays on although its default is gone.
    EXPECT_TRUE(QKLog::forTraceKey(u"TraceLate").passed());
    QKLog::initializeTraceDefaultsDict();
    EXPECT_FALSE(QKLog::forTraceKey(u"TraceLate").passed());
}

TEST_F(QKLogTest, NothingIsFormattedUnlessTheLineIsComposed)
{
    setTraceDefaults({{u"TraceOff"_s, u"NO"_s}, {u"TraceOn"_s, u"YES"_s}, {u"TraceLevel"_s, 2}});
    int conversions = 0;
    const CountingArgument counting{&conversions};
    Probe probe;
    const auto caller = [&] { return QKLog::logSelf(&probe, "m").logAlways(true); };

    // The calls that follow each fail at a different gate or trace mode. TraceLevel is 2, so
    // neither "equals 3" nor "at least 3" passes. With the arguments converted before the gate was
    // tested, the count would rise.
    QKLog::logAlways(false).logWithFormat(u"%d", counting);
    QKLog::logSelf(&probe, "m").logAlways(false).logWithFormat(u"%d", counting);
    caller().forTraceKey(u"TraceOff").logUsingFormat(u"%d", counting);
    caller().forTraceKey(u"TraceLevel", 3).logUsingFormat(u"%d", counting);
    caller().forTraceKeyThreshold(u"TraceLevel", 3).logUsingFormat(u"%d", counting);
    caller().forAnyTraceKeyOf({u"TraceOff", u"TraceMissing"}).logUsingFormat(u"%d", counting);
    caller().forAllTraceKeysOf({u"TraceOn", u"TraceOff"}).logUsingFormat(u"%d", counting);
    QKLog::logSelf(&probe, "m").logAlways(false).forTraceKey(u"TraceOn").logUsingFormat(u"%d", counting);
    EXPECT_EQ(caller().forTraceKey(u"TraceOff").logStringUsingFormat(u"%d", counting), std::nullopt);
    EXPECT_EQ(conversions, 0);
    EXPECT_EQ(probe.classNameCalls, 0);

    // TraceOn and TraceLevel have to go first, because the any-key mode passes as soon as one
    // trace key is on.
    setTraceDefaults({{u"TraceOff"_s, u"NO"_s}});
    QKLog::forAnyTraceKey().logUsingFormat(u"%d", counting);
    EXPECT_EQ(conversions, 0);

    // The counter-check: an open gate converts the argument and asks for the class name exactly
    // once, which shows that the zeros above come from the closed gates and not from counters that
    // never move.
    EXPECT_EQ(caller().logStringWithFormat(u"%d", counting), "-[(Probe *)" + pointerText(&probe) + " m] 7");
    EXPECT_EQ(conversions, 1);
    EXPECT_EQ(probe.classNameCalls, 1);
}

TEST_F(QKLogTest, ThreadsLogWhileTheSnapshotIsRebuilt)
{
    setTraceDefaults({{u"TraceSteady"_s, u"YES"_s}});
    std::atomic<bool> stop{false};
    // Threads add to a count that the main thread checks after joining them.
    std::atomic<int> wrongLines{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            while (!stop.load()) {
                const std::optional<QString> flip = QKLog::forTraceKey(u"TraceFlip").logStringUsingFormat(u"%d", t);
                const std::optional<QString> steady =
                    QKLog::forAnyTraceKeyOf({u"TraceFlip", u"TraceSteady"}).logStringUsingFormat(u"%d", t);
                const QStringList active = QKLog::activatedTraceDefaultsKeys();
                // TraceFlip may be on or off at the moment of reading, so a missing flip line is
                // fine but a present one must be exact. TraceSteady is on in every snapshot, so
                // its line and its entry in the active list may never be missing, even halfway
                // through a rebuild.
                if ((flip && *flip != u"TraceFlip: "_s + QString::number(t)) || !steady || !active.contains(u"TraceSteady"_s))
                    ++wrongLines;
            }
        });
    }
    for (int i = 0; i < 300; ++i) {
        // Registered defaults leave the stored TraceSteady alone while TraceFlip alternates: NO
        // for even i, YES for odd.
        velmor::UserDefaults::standard().registerDefaults({{u"TraceFlip"_s, i % 2 ? u"YES"_s : u"NO"_s}});
        QKLog::initializeTraceDefaultsDict();
    }
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrongLines.load(), 0);
}

TEST_F(QKLogTest, AThreadSeesAnotherThreadsRebuildAtItsNextRead)
{
    setTraceDefaults({{u"TraceElsewhere"_s, u"NO"_s}});
    // The two promises fix the order: first read, rebuild, second read. The first read matters,
    // because it gives the reader thread a snapshot that can then go stale.
    std::promise<void> read;
    std::promise<void> rebuilt;
    std::optional<QString> before;
    std::optional<QString> after;
    std::thread reader([&] {
        before = QKLog::forTraceKey(u"TraceElsewhere").logStringUsingFormat(u"seen");
        read.set_value();
        rebuilt.get_future().wait();
        after = QKLog::forTraceKey(u"TraceElsewhere").logStringUsingFormat(u"seen");
    });
    read.get_future().wait();
    velmor::UserDefaults::standard().setObject(u"TraceElsewhere"_s, u"YES"_s);
    QKLog::initializeTraceDefaultsDict();
    rebuilt.set_value();
    // Joining comes before the checks, since the reader writes both results without a lock.
    reader.join();
    EXPECT_EQ(before, std::nullopt);
    EXPECT_EQ(after, u"TraceElsewhere: seen"_s);
}

// Objects of a thread that go after the thread's own snapshot cache may still log.
TEST_F(QKLogTest, AThreadLogsFromItsLastDestructors)
{
    setTraceDefaults({{u"TraceSteady"_s, u"YES"_s}});
    struct LogsAtThreadExit {
        // Points to a string in the test's own frame, which outlives the thread, so the line can
        // be checked after the join.
        std::optional<QString>* line;
        ~LogsAtThreadExit() { *line = QKLog::forTraceKey(u"TraceSteady").logStringUsingFormat(u"bye"); }
    };
    std::optional<QString> line;
    std::thread([&] {
        thread_local LogsAtThreadExit logger{&line}; // made first, so destroyed last
        (void)logger;
        // This first read sets up the thread's cache after logger exists. Thread-local objects are
        // destroyed in reverse order, so the cache is already gone when logger's destructor logs.
        EXPECT_TRUE(QKLog::traceKeyIsEnabled(u"TraceSteady"));
    }).join();
    EXPECT_EQ(line, u"TraceSteady: bye"_s);
}

// ---- The writer

TEST_F(QKLogTest, WriterPutsOneRecordPerLineWithItsPrefix)
{
    struct Case {
        QString line;
        QString written;
    };
    // A line feed is added unless the line already ends in one, and feeds inside a line stay
    // within one record. Percent signs come out unchanged, because a ready string is not treated
    // as a format. An empty line still writes its prefix and a feed.
    const Case cases[] = {
        {u"hello"_s, u"hello\n"_s},
        {u"ends with a feed\n"_s, u"ends with a feed\n"_s},
        {u"100% of %@ done %d %s %n"_s, u"100% of %@ done %d %s %n\n"_s},
        {u"two\nlines"_s, u"two\nlines\n"_s},
        {u"Ünïcödé ☎"_s, u"Ünïcödé ☎\n"_s},
        {u""_s, u"\n"_s},
    };
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // Process and thread number. The test's own thread number is right here because log is called
    // on this same thread.
    const QString ids = u"[%1:%2] "_s.arg(::getpid()).arg(::gettid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // Made anew for each case, so the captured text holds a single record.
        CapturedStderr captured;
        const QDateTime before = QDateTime::currentDateTime();
        QKLog::log(c.line);
        const QDateTime after = QDateTime::currentDateTime();
        const QString record = captured.text();

        // The stamp fills the first 23 characters: 10 for the date, a space, and 12 for the time
        // with milliseconds.
        const QDateTime stamp = QDateTime::fromString(record.left(23), u"yyyy-MM-dd HH:mm:ss.zzz"_s);
        ASSERT_TRUE(stamp.isValid()) << record.toStdString();
        // The lower bound accepts a stamp up to one millisecond before the time taken ahead of the
        // call.
        EXPECT_GE(stamp, before.addMSecs(-1));
        EXPECT_LE(stamp, after);
        EXPECT_EQ(record.mid(23), u" "_s + name + ids + c.written);
    }
}

TEST_F(QKLogTest, RecordsOfSeveralThreadsStayWhole)
{
    // Long records make mixing visible: a piece of another record inside the run of x breaks the
    // pattern below.
    const QString filler(400, u'x');
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    CapturedStderr captured;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                QKLog::logWithFormat(u"thread %d line %d %@", t, i, filler);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    const QStringList messages = logMessages(captured.text());
    // 4 threads with 200 lines each give 800 messages. The count catches lost or split records,
    // the pattern catches mixed ones.
    ASSERT_EQ(messages.size(), kThreads * kLines);
    const QRegularExpression whole(u"^thread \\d line \\d+ x{400}$"_s);
    for (const QString& message : messages)
        ASSERT_TRUE(whole.match(message).hasMatch()) << message.left(80).toStdString();
}

TEST_F(QKLogTest, CoreDiagnosticsGoThroughTheWriter)
{
    CapturedStderr captured;
    // The percent sign in the reason shows that the text is not taken as a format on its way to
    // the writer.
    velmor::catchAtBoundary([] { throw velmor::Exception(u"QKTestException"_s, u"50% done"_s); });
    try {
        // The handler logs and then throws. The exception is caught here in silence, outside
        // catchAtBoundary, so it adds no third record.
        velmor::AssertionHandler::current().handleFailureInFunction(u"probe"_s, u"/src/probe.cpp"_s, 9, u"broken"_s);
    } catch (const velmor::Exception&) {
    }
    const QString text = captured.text();
    const QStringList messages = logMessages(text);
    ASSERT_EQ(messages.size(), 2) << text.toStdString();
    EXPECT_EQ(messages[0], u"Caught exception: QKTestException / 50% done"_s);
    EXPECT_TRUE(messages[1].startsWith(u"*** Assertion failure in probe()"_s)) << messages[1].toStdString();
    // Both went through the writer, prefix and all.
    EXPECT_EQ(text.split(u'\n', Qt::SkipEmptyParts).filter(QRegularExpression(u"^\\d{4}-"_s)).size(), 2);
}

TEST_F(QKLogTest, DateFormattersAndPrefix)
{
    // Single-digit parts show the zero padding: 67 milliseconds become 067. The short form stops
    // at the minutes, giving 20260102-0304.
    const QDateTime time(QDate(2026, 1, 2), QTime(3, 4, 5, 67));
    EXPECT_EQ(QKLog::formatLongDate(time), u"2026-01-02 03:04:05.067"_s);
    EXPECT_EQ(QKLog::formatShortDate(time), u"20260102-0304"_s);
    // Both calls must return the same object, not an equal copy.
    EXPECT_EQ(&QKLog::dateFormatterLong(), &QKLog::dateFormatterLong());

    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // Unlike the records above, this prefix has the process number alone and a colon after the
    // bracket. Escaping keeps a dot or bracket in the program name from acting as a pattern.
    const QRegularExpression prefix(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "_s +
                                    QRegularExpression::escape(name + u"["_s + QString::number(::getpid()) + u"]: "_s) + u"$"_s);
    EXPECT_TRUE(prefix.match(QKLog::logPrefix()).hasMatch()) << QKLog::logPrefix().toStdString();
}

} // namespace
