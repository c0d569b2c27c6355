/*
 * Looks up texts in a bundle's string tables and fills in their placeholders, once with the
 * arguments given in the call and once with a ready-made argument list. The fixture writes two
 * tables into a temporary bundle folder, loads that folder as a bundle and installs it as the main
 * bundle. One table of cases then covers lookups in the main and in a given bundle, in the default
 * and in a named table, and the fallbacks for an entry that is not there.
 */
#include "foundation/localized_format.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A bundle folder with an English Localizable table and a "Status" table.
class LocalizedFormatTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // ORDER numbers its arguments, so the second one is printed first: Anna and Ben give "Ben
        // before Anna".
        writeTable(u"Localizable"_s, R"("CALLS" = "%d calls from %@";
"ORDER" = "%2$@ before %1$@";
)");
        writeTable(u"Status"_s, R"("STATUS" = "Line %@ is %@";)");
        m_bundle = velmor::Bundle::bundleWithPath(m_dir.path());
        ASSERT_TRUE(m_bundle);
        velmor::Bundle::setMainBundle(m_bundle);
    }
    // The main bundle outlives the test, so it is cleared here, before the members and the
    // temporary folder behind them are destroyed.
    void TearDown() override { velmor::Bundle::setMainBundle(nullptr); }

    void writeTable(const QString& table, const QByteArray& text)
    {
        // The folder has to be made first, because opening a QFile for writing does not create
        // missing folders.
        const QString folder = m_dir.path() + u"/Resources/en.lproj"_s;
        QDir().mkpath(folder);
        QFile file(folder + u'/' + table + u".strings"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir m_dir;
    std::shared_ptr<velmor::Bundle> m_bundle;
};

TEST_F(LocalizedFormatTest, FormatsTheLocalizedTextOrTheKey)
{
    const velmor::Bundle& bundle = *m_bundle;
    const QString who = u"Anna"_s;
    // These are the same two values that the direct calls pass, so both forms must give the same
    // text.
    const velmor::FormatArg listed[] = {velmor::FormatArg(3), velmor::FormatArg(who)};
    const velmor::FormatArgs list(listed);

    struct Case {
        const char* name;
        // A callable, so that the call runs inside the loop, where the trace already names the
        // case.
        std::function<QString()> text;
        QString expected;
    };
    // STATUS is the one entry of the Status table, so CALLS looked up there yields the key itself;
    // it has no placeholders, and the two arguments leave no mark.
    const Case cases[] = {
        {"main bundle", [&] { return QKLocalizedStringWithFormat(u"CALLS"_s, u"calls"_s, 3, who); }, u"3 calls from Anna"_s},
        {"main bundle, list", [&] { return QKLocalizedStringWithFormatv(u"CALLS"_s, QString(), list); }, u"3 calls from Anna"_s},
        {"positional", [&] { return QKLocalizedStringWithFormat(u"ORDER"_s, QString(), who, u"Ben"_s); }, u"Ben before Anna"_s},
        {"no entry: the key", [&] { return QKLocalizedStringWithFormat(u"%d more of %@"_s, QString(), 3, u"x"_s); }, u"3 more of x"_s},
        {"named table", [&] { return QKLocalizedStringFromTableWithFormat(u"STATUS"_s, u"Status"_s, QString(), 2, u"up"_s); },
         u"Line 2 is up"_s},
        {"named table, list", [&] { return QKLocalizedStringFromTableWithFormatv(u"CALLS"_s, u"Status"_s, QString(), list); }, u"CALLS"_s},
        {"given bundle",
         [&] { return QKLocalizedStringFromTableInBundleWithFormat(u"STATUS"_s, u"Status"_s, bundle, QString(), 1, u"down"_s); },
         u"Line 1 is down"_s},
        {"given bundle, default table, list",
         [&] { return QKLocalizedStringFromTableInBundleWithFormatv(u"CALLS"_s, QString(), bundle, QString(), list); },
         u"3 calls from Anna"_s},
        {"default value unused",
         [&] { return QKLocalizedStringWithDefaultValueWithFormat(u"CALLS"_s, QString(), bundle, u"%d!"_s, QString(), 3, who); },
         u"3 calls from Anna"_s},
        {"default value",
         [&] { return QKLocalizedStringWithDefaultValueWithFormatv(u"MISSING"_s, u"Status"_s, bundle, u"%d by %@"_s, QString(), list); },
         u"3 by Anna"_s},
        {"empty default: the key",
         [&] { return QKLocalizedStringWithDefaultValueWithFormat(u"MISSING %d"_s, u"Status"_s, bundle, u""_s, QString(), 4); },
         u"MISSING 4"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text(), c.expected);
    }
}

} // namespace
