// Property lists against an independent reader and writer: Python's plistlib, through
// plistlib_peer.py, in both directions and both forms.

#include "core/log_sink.h"
#include "core/property_list.h"
#include "core/user_defaults.h"
#include "file_contents.h"
#include "test_environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace velmor;

namespace {

// Builds one sample value and passes it both ways between PropertyList and plistlib_peer.py: the
// script writes a file that is read here and compared by sameExactly, or a file written here is
// handed to the script to check. PlistlibTest gives each test a temporary folder and runs the
// script, and skips where kPython is not there to run. The last test puts UserDefaults in between:
// it loads a file from the script, adds to it, saves it and has the script check the result.
const QString kPython = QStringLiteral("/usr/bin/python3");

// The sample plistlib_peer.py builds: change both together. plistlib writes carriage
// returns into XML raw, and every XML reader takes them as line feeds: `readFromPlistlib`
// gives the sample as it reads back from such a file.
Value sample(PropertyListFormat format, bool readFromPlistlib = false)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Each byte value once, zero included, so that data cut at a null or altered by text handling
    // shows.
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(static_cast<char>(i));
    Dictionary d{
        {"yes", Value(true)},
        {"no", Value(false)},
        {"zero", Value(0)},
        {"minus one", Value(-1)},
        {"int64 min", Value(std::numeric_limits<std::int64_t>::min())},
        {"int64 max", Value(std::numeric_limits<std::int64_t>::max())},
        {"uint64 max", Value::fromUnsigned(UINT64_MAX)},
        {"reals", Value(Array{Value(0.1), Value(1e-300), Value(-0.0), Value(1.5e300), Value(2.0)})},
        {"special reals", Value(Array{Value(nan), Value(infinity), Value(-infinity)})},
        {"dates",
         Value(Array{Value(Date{-63113904000.0}), Value(Date{-3187296000.0}), Value(Date{3124182615.0}), Value(Date{252423993599.0})})},
        {"plain", Value("plain text")},
        {"non-BMP", Value(u"Gr\u00fc\u00dfe \U0001F600 \U00010000")},
        {"line ends",
         readFromPlistlib && format == PropertyListFormat::Xml ? Value(u"one\ntwo\nthree\n\ttab") : Value(u"one\rtwo\r\nthree\n\ttab")},
        {"markup", Value(u"<a & b> ]]> \"q\" 'a'")},
        {"empty", Value("")},
        {"data", Value::data(bytes)},
        {"empty data", Value::data(QByteArray())},
        {"nested", Value(Dictionary{{"array", Value(Array{Value(1), Value("two"),
                                                          Value(Array{Value(3.5), Value(Dictionary{{"four", Value(Array{})}})})})},
                                    {"empty dictionary", Value(Dictionary{})}})},
        {QString::fromUtf16(u"k\u00e9y \U0001F600"), Value("unicode key")},
    };
    // Property lists in XML have no type for a UID, so only the binary sample holds one. It
    // appears as a dictionary with the single key CF$UID; 300 needs more than one byte.
    if (format == PropertyListFormat::Binary)
        d.insert("uid", Value(Dictionary{{"CF$UID", Value(300)}}));
    return Value(std::move(d));
}

// Equality that also tells integers, reals and booleans apart, and the signs of zero.
testing::AssertionResult sameExactly(const Value& a, const Value& b, const QString& path = QString())
{
    // Kinds are compared before values, so 2 and 2.0 differ here, and the accessors below run on
    // two values of one kind.
    if (a.type() != b.type() || a.isUnsigned() != b.isUnsigned())
        return testing::AssertionFailure() << qPrintable(path) << ": " << qPrintable(a.description()) << " is not "
                                           << qPrintable(b.description()) << " of the same kind";
    // Two NaNs count as equal although NaN never equals itself; signbit is needed because -0.0 ==
    // 0.0 holds.
    if (a.isReal() && !(std::isnan(a.real()) && std::isnan(b.real())) &&
        (a.real() != b.real() || std::signbit(a.real()) != std::signbit(b.real())))
        return testing::AssertionFailure() << qPrintable(path) << ": " << a.real() << " is not " << b.real();
    if (a.isArray()) {
        if (a.count() != b.count())
            return testing::AssertionFailure() << qPrintable(path) << ": " << a.count() << " elements, not " << b.count();
        for (qsizetype i = 0; i < a.count(); ++i) {
            // The path grows with each level, so a mismatch names its place, such as
            // /nested/array[2][1]/four.
            if (testing::AssertionResult r = sameExactly(a.at(i), b.at(i), path + QStringLiteral("[%1]").arg(i)); !r)
                return r;
        }
        return testing::AssertionSuccess();
    }
    if (a.isDictionary()) {
        if (a.dictionary().keys() != b.dictionary().keys())
            return testing::AssertionFailure() << qPrintable(path) << ": keys " << qPrintable(a.dictionary().keys().join(u','))
                                               << " are not " << qPrintable(b.dictionary().keys().join(u','));
        for (const QString& key : a.dictionary().keys()) {
            if (testing::AssertionResult r = sameExactly(a.value(key), b.value(key), path + u'/' + key); !r)
                return r;
        }
        return testing::AssertionSuccess();
    }
    // A real that got here was already matched above, so NaN does not depend on how Value's own ==
    // treats it.
    if (a.isReal() || a == b)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << qPrintable(path) << ": " << qPrintable(a.description()) << " is not "
                                       << qPrintable(b.description());
}

class PlistlibTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a failed assertion in SetUp keeps the test body from running, so the tests can
        // rely on Python and the folder.
        if (!QFileInfo(kPython).isExecutable())
            GTEST_SKIP() << "no " << qPrintable(kPython) << ": the comparison with Python's plistlib cannot run";
        ASSERT_TRUE(m_dir.isValid());
    }

    // Runs the peer script; its output on failure.
    testing::AssertionResult peer(const QStringList& arguments)
    {
        QProcess process;
        // Python prints tracebacks to standard error; merged, they end up in the failure message.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(kPython, QStringList{test::sourceDir() + QStringLiteral("/tests/platform/core/plistlib_peer.py")} + arguments);
        // The wait ends after one minute. It also returns false if Python could not be started, so
        // that ends here too.
        if (!process.waitForFinished(60000))
            return testing::AssertionFailure() << "plistlib_peer.py did not finish";
        const QByteArray output = process.readAll();
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return testing::AssertionFailure() << "plistlib_peer.py " << qPrintable(arguments.join(u' ')) << ":\n" << output.constData();
        return testing::AssertionSuccess();
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

const struct {
    const char* name;
    PropertyListFormat format;
} kFormats[] = {{"xml", PropertyListFormat::Xml}, {"binary", PropertyListFormat::Binary}};

TEST_F(PlistlibTest, WhatPlistlibWritesReadsBackExactly)
{
    for (const auto& f : kFormats) {
        SCOPED_TRACE(f.name);
        const QString file = path(QStringLiteral("from-python.plist"));
        ASSERT_TRUE(peer({QStringLiteral("write"), QLatin1String(f.name), file}));
        QString error;
        PropertyListFormat detected{};
        // The reader is given only bytes and finds the form by itself; detected then shows that it
        // was not mistaken for the other.
        const std::optional<Value> v = PropertyList::read(test::readFile(file), &error, &detected);
        ASSERT_TRUE(v) << qPrintable(error);
        EXPECT_EQ(detected, f.format);
        EXPECT_TRUE(sameExactly(*v, sample(f.format, true)));
    }
}

TEST_F(PlistlibTest, XmlInUtf16ReadsBack)
{
    const QString file = path(QStringLiteral("utf16.plist"));
    ASSERT_TRUE(peer({QStringLiteral("write"), QStringLiteral("xml-utf16"), file}));
    // Without this check a script that wrote UTF-8 would let the test pass without trying UTF-16
    // at all.
    ASSERT_TRUE(test::readFile(file).startsWith("\xff\xfe")) << "expected a UTF-16 byte-order mark";
    QString error;
    const std::optional<Value> v = PropertyList::readFile(file, &error);
    ASSERT_TRUE(v) << qPrintable(error);
    EXPECT_TRUE(sameExactly(*v, sample(PropertyListFormat::Xml, true)));
}

TEST_F(PlistlibTest, WhatWeWritePlistlibReadsExactly)
{
    for (const auto& f : kFormats) {
        SCOPED_TRACE(f.name);
        const QString file = path(QStringLiteral("from-us.plist"));
        QString error;
        // Here the XML sample keeps its carriage returns. Written raw, they would read back as
        // line feeds.
        ASSERT_TRUE(PropertyList::writeFile(file, sample(f.format), f.format, QFile::ReadOwner | QFile::WriteOwner, &error))
            << qPrintable(error);
        EXPECT_TRUE(peer({QStringLiteral("check"), QLatin1String(f.name), file}));
    }
}

// A settings file another program wrote keeps every value when the program rewrites it,
// and a value XML cannot carry is refused at once rather than breaking the file.
TEST_F(PlistlibTest, ASettingsFileWrittenByPlistlibKeepsEveryValueWhenRewritten)
{
    const test::ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("config"))));
    const QString domain = QStringLiteral("org.example.velmor-plistlib");
    const QString file = path(QStringLiteral("config/%1.plist").arg(domain));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("config"))));
    // The file has to stand at the domain's path under XDG_CONFIG_HOME before UserDefaults is
    // built, which then loads it as existing settings.
    ASSERT_TRUE(peer({QStringLiteral("write"), QStringLiteral("xml"), file}));

    QStringList reports;
    // The sink lambda captures nothing and reaches the local list through this static pointer, so
    // the pointer is set on each run and the old sink is put back before reports goes out of
    // scope.
    static QStringList* sink = nullptr;
    sink = &reports;
    const LogSink previous = setLogSink([](const QString& message) { sink->append(message); });
    {
        UserDefaults defaults(domain);
        EXPECT_TRUE(sameExactly(Value(defaults.persistentDomain()), sample(PropertyListFormat::Xml, true)));
        // U+0001 has no place in XML. This value is refused with a report, while the save itself
        // still succeeds.
        defaults.setObject(QStringLiteral("Control"), QStringLiteral("bell\u0001"));
        defaults.setObject(QStringLiteral("Added"), 1);
        EXPECT_TRUE(defaults.synchronize());
    }
    setLogSink(previous);
    // One report in all: the refusal is logged once, and neither the save nor the end of defaults
    // adds another.
    ASSERT_EQ(reports.size(), 1) << qPrintable(reports.join(u'\n'));
    EXPECT_TRUE(reports[0].contains(QLatin1String("Control"))) << qPrintable(reports[0]);
    EXPECT_TRUE(peer({QStringLiteral("check"), QStringLiteral("xml"), file, QStringLiteral("settings")}));
}

} // namespace
