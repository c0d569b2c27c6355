/*
 * Pins down how a phone number is reduced to digits, classified, named, ordered, described and
 * copied, and how a telephony line builds its own order, description and copy on the number it
 * holds. Number and type are both optional, so many tables include a missing value next to
 * ordinary ones. The tests are independent except for the main bundle, which is global: the test
 * that replaces it must reset it before it ends.
 */
#include "contacts/PhoneNumber.h"
#include "contacts/RemoteTelephonyService.h"

#include "core/bundle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <random>

namespace {

// Takes optionals so that a test can tell a missing number or type, std::nullopt, from an empty
// string.
std::shared_ptr<PhoneNumber> number(const std::optional<QString>& text, const std::optional<QString>& type)
{
    return PhoneNumber::phoneNumberWithNumber(text, type);
}

const QString kLabel = QStringLiteral("Fax (Büro)"); // a label no type maps to

} // namespace

TEST(PhoneNumber, DigitsOnlyKeepsAsciiDigitsInOrder)
{
    // Digits are only filtered, not interpreted as a dialling format: in "+49 (0)30 123-45 67" the
    // plus goes but the bracketed 0 stays, giving 490301234567. A missing number gives an empty
    // string, just like a text without digits.
    const struct {
        std::optional<QString> number;
        const char* digits;
    } cases[] = {
        {QStringLiteral("+49 (0)30 123-45 67"), "490301234567"},
        {QStringLiteral("*31#0815"), "310815"},
        {QStringLiteral("call me"), ""},
        {QStringLiteral(""), ""},
        {std::nullopt, ""},
        {QStringLiteral("\u0661\u0662 3 \uff14"), "3"}, // Arabic-Indic and full-width digits are dropped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number.value_or(QStringLiteral("<null>")).toStdString());
        EXPECT_EQ(number(c.number, kNumberTypeWork)->digitsOnlyNumber(), QLatin1String(c.digits));
    }
}

TEST(PhoneNumber, FaxAndStandardTypes)
{
    // No type is both standard and fax, but several are neither, among them pager, a free label
    // and a missing type. kNumberTypeFax is one of these too: isFaxNumber answers true only for
    // the work, home and other fax types.
    const struct {
        std::optional<QString> type;
        bool standard;
        bool fax;
    } cases[] = {
        {kNumberTypePhone, true, false},
        {kNumberTypeWork, true, false},
        {kNumberTypeHome, true, false},
        {kNumberTypeMobile, true, false},
        {kNumberTypeiPhone, true, false},
        {kNumberTypeMain, true, false},
        {kNumberTypeFax, false, false},
        {kNumberTypeWorkFax, false, true},
        {kNumberTypeHomeFax, false, true},
        {kNumberTypePager, false, false},
        {kNumberTypeOther, false, false},
        {kNumberTypeOtherFax, false, true},
        {kNumberTypeFromUserInput, false, false},
        {kNumberTypeUnknown, false, false},
        {kLabel, false, false},
        {std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.value_or(QStringLiteral("<null>")).toStdString());
        EXPECT_EQ(PhoneNumber::isStandardNumberType(c.type), c.standard);
        EXPECT_EQ(number(QStringLiteral("1"), c.type)->isFaxNumber(), c.fax);
    }
}

TEST(PhoneNumber, LocalizedTypeNamesComeFromTheStringsTable)
{
    // Without a table entry the English text stands; a label of no known type stays as it is.
    EXPECT_EQ(number(QStringLiteral("1"), kNumberTypeWork)->localizedNumberType(), QStringLiteral("work phone"));
    EXPECT_EQ(number(QStringLiteral("1"), kNumberTypeOther)->localizedNumberType(), QStringLiteral("other number"));
    EXPECT_EQ(number(QStringLiteral("1"), kLabel)->localizedNumberType(), kLabel);
    EXPECT_EQ(number(QStringLiteral("1"), std::nullopt)->localizedNumberType(), std::nullopt);

    QTemporaryDir bundle;
    // The strings file has to lie in this folder layout for the lookup to find it. Both assertions
    // come before setMainBundle, so an early return cannot leave the temporary bundle installed.
    ASSERT_TRUE(QDir(bundle.path()).mkpath(QStringLiteral("Resources/en.lproj")));
    QFile strings(bundle.path() + QStringLiteral("/Resources/en.lproj/Localizable.strings"));
    ASSERT_TRUE(strings.open(QIODevice::WriteOnly));
    // The table is keyed by "Number type: input", not by the type's own text, which is "Number
    // type from user input" as the description test shows.
    strings.write("\"Number type: input\" = \"typed\";\n\"Number type: unknown\" = \"?\";\n");
    // Closing flushes the buffered text, so the lookups below read a complete file.
    strings.close();
    velmor::Bundle::setMainBundle(velmor::Bundle::bundleWithPath(bundle.path()));
    EXPECT_EQ(PhoneNumber::phoneNumberWithUserInput(QStringLiteral("12"))->localizedNumberType(), QStringLiteral("typed"));
    EXPECT_EQ(number(QStringLiteral("1"), kNumberTypeUnknown)->localizedNumberType(), QStringLiteral("?"));
    // The directory is deleted when the test returns, so the global bundle must not go on pointing
    // to it for later tests.
    velmor::Bundle::setMainBundle(nullptr);
}

TEST(PhoneNumber, OrderByNumberType)
{
    // Results are from the view of mine: -1 puts it first. A case-sensitive comparison would put
    // "Beta label" before "alpha label", since B has the lower code. kLabel begins with F and
    // still follows mobile, so being a standard type counts before the text does.
    const struct {
        std::optional<QString> mine;
        std::optional<QString> theirs;
        int order;
    } cases[] = {
        {kNumberTypeHome, kNumberTypeWorkFax, -1},
        {kNumberTypeWorkFax, kNumberTypeHome, 1},
        {kNumberTypeWork, kNumberTypeWork, 0},
        {QStringLiteral("alpha label"), QStringLiteral("Beta label"), -1}, // letter case does not count
        {QStringLiteral("Beta label"), QStringLiteral("alpha label"), 1},
        {QStringLiteral("Label"), QStringLiteral("label"), 0},
        {kLabel, kNumberTypeMobile, 1},
        {std::nullopt, kNumberTypeMobile, 1},
        {std::nullopt, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mine.value_or(QStringLiteral("<null>")).toStdString() + " / " +
                     c.theirs.value_or(QStringLiteral("<null>")).toStdString());
        // The two numbers differ on purpose: work against work must still give 0, so the digits
        // play no part in the order.
        EXPECT_EQ(number(QStringLiteral("1"), c.mine)->sortByNumberType(*number(QStringLiteral("2"), c.theirs)), c.order);
    }

    // The six standard types, shuffled, sort as home, iPhone, main, mobile, phone, work.
    QList<std::shared_ptr<PhoneNumber>> numbers;
    // The free label joins the six standard types to show that it ends up behind all of them.
    for (const QString& type :
         {kNumberTypeWork, kNumberTypePhone, kNumberTypeMobile, kNumberTypeMain, kNumberTypeiPhone, kNumberTypeHome, kLabel})
        numbers.append(number(QStringLiteral("1"), type));
    // The fixed seed keeps a failure repeatable. The start order does not affect the expected
    // result, because no two of the seven types compare as equal.
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
    // std::sort needs a strict order, so equal types must give false; with <= 0 an element would
    // count as less than itself and the behaviour would be undefined.
    std::sort(numbers.begin(), numbers.end(), [](const auto& a, const auto& b) { return a->sortByNumberType(*b) < 0; });
    QStringList order;
    // Every number in this list was made with a type, so the optional can be dereferenced without
    // a check.
    for (const auto& n : numbers)
        order.append(*n->numberType());
    EXPECT_EQ(order, (QStringList{kNumberTypeHome, kNumberTypeiPhone, kNumberTypeMain, kNumberTypeMobile, kNumberTypePhone, kNumberTypeWork,
                                  kLabel}));
}

TEST(PhoneNumber, UserInputAndDescription)
{
    // The typed text is kept with its outer blanks. The description sets two blanks between its
    // parts, so three appear on either side of 0171 / 555, one of them from the text itself.
    const auto typed = PhoneNumber::phoneNumberWithUserInput(QStringLiteral(" 0171 / 555 "));
    EXPECT_EQ(typed->number(), QStringLiteral(" 0171 / 555 "));
    EXPECT_EQ(typed->numberType(), kNumberTypeFromUserInput);
    EXPECT_EQ(typed->description(), QStringLiteral("{ PhoneNumber   0171 / 555   Number type from user input }"));
    EXPECT_EQ(number(std::nullopt, std::nullopt)->description(), QStringLiteral("{ PhoneNumber  (null)  (null) }"));
}

TEST(PhoneNumber, CopiesShareNothing)
{
    // Both fields are changed on the copy and read back from the original; shared data would show
    // up as the home type and the number 0.
    const auto original = number(QStringLiteral("+1 555"), kNumberTypeWork);
    const auto copy = original->copy();
    copy->setNumberType(kNumberTypeHome);
    copy->setNumber(QStringLiteral("0"));
    EXPECT_EQ(original->numberType(), kNumberTypeWork);
    EXPECT_EQ(original->number(), QStringLiteral("+1 555"));
}

TEST(RemoteTelephonyService, OrderPutsLinesWithoutNumberLast)
{
    // Builds a line that has nothing but a number, so no other field can influence the order.
    const auto line = [](std::shared_ptr<PhoneNumber> n) {
        auto l = std::make_shared<RemoteTelephonyService>();
        l->initWithServiceID(std::nullopt, std::nullopt, std::nullopt, std::move(n), false);
        return l;
    };
    const auto home = line(number(QStringLiteral("1"), kNumberTypeHome));
    const auto fax = line(number(QStringLiteral("2"), kNumberTypeWorkFax));
    const auto none = line(nullptr);
    EXPECT_EQ(home->sortByNumberType(*fax), -1);
    EXPECT_EQ(fax->sortByNumberType(*home), 1);
    EXPECT_EQ(none->sortByNumberType(*home), 1);
    EXPECT_EQ(home->sortByNumberType(*none), -1);
    // A line without a number answers 1 even against another such line, not 0. A sort that tests
    // for < 0 still treats the two as equal, whereas one that tests for > 0 would see each of them
    // behind the other.
    EXPECT_EQ(none->sortByNumberType(*none), 1);
}

TEST(RemoteTelephonyService, DescriptionAndCopy)
{
    auto line = std::make_shared<RemoteTelephonyService>();
    line->initWithServiceID(QStringLiteral("10.0.0.2:5060"), QStringLiteral("org.example.sip"), QStringLiteral("0001"),
                            number(QStringLiteral("201"), kNumberTypeUnknown), true);
    // The line's description embeds that of its number, so a change to the PhoneNumber format
    // breaks this test as well.
    EXPECT_EQ(line->description(),
              QStringLiteral("{ RemoteTelephonyService serviceID: 10.0.0.2:5060  pluginID: org.example.sip  connection number: 0001  "
                             "is default: YES  { PhoneNumber  201  Number type unknown } }"));
    // initWithServiceID is deliberately not called, which shows the initial state: no identifiers,
    // no number and not the default. A missing number prints as nothing rather than (null), which
    // leaves three blanks before the closing brace.
    auto bare = std::make_shared<RemoteTelephonyService>();
    EXPECT_EQ(
        bare->description(),
        QStringLiteral("{ RemoteTelephonyService serviceID: (null)  pluginID: (null)  connection number: (null)  is default: NO   }"));

    const auto copy = line->copy();
    EXPECT_EQ(copy->serviceID(), line->serviceID());
    EXPECT_EQ(copy->pluginID(), line->pluginID());
    EXPECT_EQ(copy->connectionNumber(), line->connectionNumber());
    EXPECT_TRUE(copy->isDefault());
    // This compares the pointers, not the contents: the copy must own a separate PhoneNumber. If
    // both lines shared one, the type set on the copy below would change the original line too.
    ASSERT_NE(copy->telephoneNumber(), line->telephoneNumber());
    copy->telephoneNumber()->setNumberType(kNumberTypeWork);
    EXPECT_EQ(line->telephoneNumber()->numberType(), kNumberTypeUnknown);
}
