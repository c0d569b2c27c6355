/*
 * Builds sample caller cards from two fixed tables and passes them to the card service. A run-wide
 * press counter picks the row of each table by remainder, so showNext() only has to advance the
 * counter, ask cardForPress() for the dictionary, trace it and hand it on. The content of a card
 * depends on the press number alone.
 */
#include "shell/services/TestCallerCards.h"

#include "callwindows/trace_keys.h"

#include "foundation/QKLog.h"

using namespace velmor::trace;

using namespace Qt::StringLiterals;

namespace {

// The counter lives for the run, whatever window asked.
int g_presses = 0;

struct SampleCaller {
    const char* name;
    const char* organization;
    const char* phoneNumber;
};

// A long name and organisation with letters beyond ASCII, then short ones.
constexpr SampleCaller kCallers[] = {
    {"Maximiliane Theodora von Hohenberg-Castellanos", "Überseeische Fernmelde- und Vermittlungsgesellschaft für Nordostböhmen AG",
     "0016748659775673839576"},
    {"Ada Kim", "Oda", "110"},
    {"Jonas Berg", "Berg & Söhne Markt", "1109878"},
};
constexpr const char* kLines[] = {"Headquarters switchboard, 14th fl.", "HQ", "Reception desk 2", "Sales line 3"};

} // namespace

velmor::Dictionary TestCallerCards::cardForPress(int press)
{
    // Tables of three and four rows repeat a pairing only after twelve presses: press 5 gives row
    // 2, Jonas Berg, on row 1, HQ, with uid_1. A negative press would index before the array.
    const SampleCaller& caller = kCallers[press % 3];
    return velmor::Dictionary{
        {u"name"_s, QString::fromUtf8(caller.name)},
        {u"organization"_s, QString::fromUtf8(caller.organization)},
        {u"phoneNumber"_s, QString::fromUtf8(caller.phoneNumber)},
        {u"connectionName"_s, QString::fromUtf8(kLines[press % 4])},
        {u"uid"_s, u"uid_%1"_s.arg(press % 4)},
    };
}

void TestCallerCards::showNext()
{
    const int press = ++g_presses;
    const velmor::Dictionary card = cardForPress(press);
    QKLog::traceSelf(this, "testGhostWindowAction", TraceCallerIDGhostWindow)
        .logUsingFormat(u"num = %d, divResult.rem = %d, uid = %@", press, press % 3, card.value(u"uid"_s).string());
    if (m_cards)
        m_cards->showCallerIDGhostWindowForDictionary(card);
}
