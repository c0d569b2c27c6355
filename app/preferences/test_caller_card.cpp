/*
 * Supplies made-up caller cards from two fixed tables: nextTestCallerCard counts the calls, and
 * testCallerCard turns the count into a caller and a line by separate remainders, so the pairs
 * repeat only after twelve cards.
 */
#include "preferences/test_caller_card.h"

#include "callwindows/caller_card_keys.h"
#include "callwindows/trace_keys.h"

#include "foundation/QKLog.h"

namespace {

struct SampleCaller {
    const char16_t* name;
    const char16_t* organization;
    const char16_t* phoneNumber;
};

// Long texts first, to show how a card wraps and cuts them.
const SampleCaller kSampleCallers[] = {
    {u"Maximiliane Theodora von Hohenstein-Wartenberg",                            // 46 characters
     u"Städtische Wasser-, Gas- und Elektrizitätswerke zu Überlingen am Bodensee", // 73 characters
     u"0016748659775673839576"},
    {u"Ida Ott", u"THW", u"110"},
    {u"Jonas Weiß", u"Bäckerei zum Markt", u"1109878"},
};

// The line index is a remainder of 4, so the number of names here and that divisor must change
// together.
const char16_t* const kSampleConnectionNames[] = {
    u"Zentrale Vertrieb im zweiten Stock", // 34 characters
    u"T1",
    u"Empfang Nebenbau",
    u"Büro Leitung",
};

} // namespace

velmor::Dictionary testCallerCard(int n)
{
    const int callerIndex = n % 3;
    const int lineIndex = n % 4;
    const QString uid = QStringLiteral("uid_%1").arg(lineIndex);
    QKLog::forTraceKey(TraceCallerIDGhostWindow).logUsingFormat(u"num = %d, divResult.rem = %d, uid = %@", n, callerIndex, uid);
    const SampleCaller& caller = kSampleCallers[callerIndex];
    return velmor::Dictionary{
        {CallerCardKey::name, velmor::Value(QString::fromUtf16(caller.name))},
        {CallerCardKey::organization, velmor::Value(QString::fromUtf16(caller.organization))},
        {CallerCardKey::phoneNumber, velmor::Value(QString::fromUtf16(caller.phoneNumber))},
        {CallerCardKey::connectionName, velmor::Value(QString::fromUtf16(kSampleConnectionNames[lineIndex]))},
        {CallerCardKey::uid, velmor::Value(uid)},
    };
}

velmor::Dictionary nextTestCallerCard()
{
    static int presses = 0;
    return testCallerCard(++presses);
}
