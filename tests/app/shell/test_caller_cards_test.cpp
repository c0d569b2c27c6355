// The sample cards of the preferences window's caller card test button.

#include "shell/services/TestCallerCards.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmor::test {
namespace {

// Checks the sample cards that the caller card test button shows one after another. The first test
// asks cardForPress() for given press numbers and so depends on no counter. The second presses a
// real button and records the uids; since other presses may have come before, it checks only that
// they follow each other.
TEST(TestCallerCards, CallersAndLinesTakeTurnsWithFourUids)
{
    struct Case {
        int press;
        QString number, uid;
        qsizetype lineLength;
    };
    // The uid is the press number modulo 4, while the numbers come round after three: press 4 has
    // uid_0 but again the number of press 1.
    const Case cases[] = {
        {1, u"110"_s, u"uid_1"_s, 2},
        {2, u"1109878"_s, u"uid_2"_s, 16},
        {3, u"0016748659775673839576"_s, u"uid_3"_s, 12},
        {4, u"110"_s, u"uid_0"_s, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        const Dictionary card = TestCallerCards::cardForPress(c.press);
        EXPECT_EQ(card.value(u"phoneNumber"_s), Value(c.number));
        EXPECT_EQ(card.value(u"uid"_s), Value(c.uid));
        EXPECT_EQ(card.value(u"connectionName"_s).string().size(), c.lineLength);
        EXPECT_FALSE(card.contains(u"image"_s));
        EXPECT_FALSE(card.contains(u"searchResultsPriority"_s));
    }
    EXPECT_EQ(TestCallerCards::cardForPress(3).value(u"organization"_s).string().size(), 73);
}

TEST(TestCallerCards, EachPressShowsTheNextCard)
{
    class RecordingCards final : public CallerCardService {
    public:
        QStringList uids;
        void showCallerIDGhostWindowForDictionary(const Dictionary& card) override { uids.append(card.value(u"uid"_s).string()); }
        void showCallerIDGhostWindowForContact(const std::shared_ptr<Contact>&, const QString&, std::optional<std::int64_t>) override {}
    };
    auto cards = std::make_shared<RecordingCards>();
    TestCallerCards button(cards);
    button.showNext();
    button.showNext();
    ASSERT_EQ(cards->uids.size(), 2);
    // The counter runs for the whole process: consecutive uids.
    const int first = cards->uids.at(0).back().digitValue();
    EXPECT_EQ(cards->uids.at(1), u"uid_%1"_s.arg((first + 1) % 4));
}

} // namespace
} // namespace velmor::test
