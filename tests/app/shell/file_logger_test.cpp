// QKFileLogger and its RTF document: what is written reads back, per-class flags and
// colours, the configuration file and the shared logger.

#include "settings_fixture.h"

#include "shell/logging/QKFileLogger.h"
#include "shell/logging/RtfDocument.h"

#include "core/shared_instance.h"

#include "qt_printers.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace velmor::test {
namespace {

// Compares runs and not just text, so a colour lost or a boundary moved on the way through RTF
// fails too.
TEST(RtfDocument, WhatIsWrittenReadsBack)
{
    // The telephone emoji lies outside the 16-bit range and takes two UTF-16 units, so both halves
    // must survive. In the row of three colours the second red must stay a run of its own after
    // the blue.
    const QList<QList<RtfDocument::Run>> cases{
        {{u"plain text"_s, Qt::black}},
        {{u"\nbraces {and} back\\slashes\ttab"_s, QColor(255, 0, 0)}},
        {{u"Grüße, ½ € — 電話 📞"_s, QColor(0, 122, 255)}},
        {{u"\nred"_s, Qt::red}, {u"\nblue"_s, Qt::blue}, {u"\nred again"_s, Qt::red}},
        {{u"\\u12? \\'e9 \\par"_s, Qt::black}}, // RTF words as text stay text
    };
    for (const auto& runs : cases) {
        RtfDocument document;
        for (const RtfDocument::Run& run : runs)
            document.append(run.text, run.colour);
        const QByteArray rtf = document.toRtf();
        SCOPED_TRACE(rtf.toStdString());
        EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
        // The cast matters where char is signed: a byte such as 0xE9 would be negative there and
        // pass as less than 0x80.
        for (const char c : rtf) // RTF is 7-bit text
            ASSERT_LT(static_cast<unsigned char>(c), 0x80);
        EXPECT_EQ(RtfDocument::fromRtf(rtf).runs(), runs);
    }
}

// Reads a document with groups and control words of the kind other programs write. The font and
// colour tables and the \* group must add nothing to the text.
TEST(RtfDocument, ReadsTheTextOfOtherRtfFiles)
{
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2639\n"
                           "{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
                           "{\\colortbl;\\red255\\green255\\blue255;\\red0\\green128\\blue0;}\n"
                           "{\\*\\expandedcolortbl;;\\cssrgb\\c0\\c50000\\c0;}\n"
                           "\\pard\\f0\\fs24 \\cf0 Caf\\'e9\\par\n"
                           "\\cf2 {\\b green} \\uc2\\u8364 EU\\uc1 !}";
    const RtfDocument document = RtfDocument::fromRtf(rtf);
    EXPECT_EQ(document.text(), u"Café\ngreen €!"_s);
    // The bold group does not split a run, as it keeps the colour: "Café" with its line break is
    // one run, "green €!" the other. The size is asserted because the next line indexes the second
    // run.
    ASSERT_EQ(document.runs().size(), 2);
    EXPECT_EQ(document.runs().at(1).colour, QColor(0, 128, 0));
}

// Word processors write the ANSI code page's bytes as \'hh: from 0x80 to 0x9F these are
// the euro sign, quotes and dashes, not control characters, and they stay so when the
// logger writes the document again.
TEST(RtfDocument, ReadsAnsiBytesOfTheWindowsCodePage)
{
    // A space after \'80 is text, unlike the space that ends a control word, so "\'80 5" reads as
    // the euro sign, a space and 5. The last row has the bytes unescaped, and they go through the
    // same code page.
    const struct {
        QByteArray body;
        QString text;
    } cases[] = {
        {"Caf\\'e9", u"Caf\u00E9"_s},
        {"\\'80 5", u"\u20AC 5"_s},
        {"\\'93quoted\\'94 \\'96 dash\\'85", u"\u201Cquoted\u201D \u2013 dash\u2026"_s},
        {"\\'8a\\'9f\\'81", u"\u0160\u0178\u0081"_s}, // 0x81 is free in the code page
        {"raw \xe9\x80", u"raw \u00E9\u20AC"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        const RtfDocument document = RtfDocument::fromRtf("{\\rtf1\\ansi\\ansicpg1252 " + c.body + "}");
        EXPECT_EQ(document.text(), c.text);
        // Writes the decoded text out and reads it again, so a character decoded rightly but
        // escaped wrongly is caught.
        EXPECT_EQ(RtfDocument::fromRtf(document.toRtf()).text(), c.text);
    }
}

// The name expected in place of %U, taken from the effective user. It is empty when the user
// database has no entry.
QString loginName()
{
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// Supplies class configurations and the expected log path. The cases build their own loggers, so
// flags and colours do not carry over between them.
class FileLoggerTest : public SettingsFixture {
protected:
    // The folder is made beforehand, so no case depends on the logger creating it.
    FileLoggerTest() { QDir().mkpath(QDir::homePath() + u"/logs"_s); }

    static Dictionary classes()
    {
        return {
            {u"Loud"_s, Dictionary{{u"LogFlag"_s, "YES"}, {u"ColorSelector"_s, "redColor"}}},
            {u"Quiet"_s, Dictionary{{u"LogFlag"_s, "NO"}, {u"ColorSelector"_s, "blueColor"}}},
            {u"Odd"_s, Dictionary{{u"LogFlag"_s, "yes"}, {u"ColorSelector"_s, "noSuchColor"}}},
            {u"Tinted"_s, Dictionary{{u"LogFlag"_s, "YES"}, {u"ColorSelector"_s, "systemGreenColor"}}},
        };
    }
    // What "~/logs/%U-debug.rtf" must resolve to; cases also pass it directly as a path that needs
    // no resolving.
    static QString documentPath() { return QDir::homePath() + u"/logs/"_s + loginName() + u"-debug.rtf"_s; }
};

TEST_F(FileLoggerTest, ClassesLogByTheirFlagInTheirColour)
{
    // The global flag is set against the class's own flag where there is an entry: Loud logs
    // although the global flag is off, Quiet stays silent although it is on. Only Other, without
    // an entry, follows the global flag. The colour is answered even for a class that may not log.
    const struct {
        QString className;
        bool globalFlag;
        bool logs;
        QColor colour;
    } cases[] = {
        {u"Loud"_s, false, true, QColor(255, 0, 0)},
        {u"Quiet"_s, true, false, QColor(0, 0, 255)},
        {u"Odd"_s, true, false, Qt::black}, // "YES" exactly; an unknown colour is black
        {u"Tinted"_s, false, true, QColor(40, 205, 65)},
        {u"Other"_s, true, true, Qt::black}, // no entry: the global flag
        {u"Other"_s, false, false, Qt::black},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className.toStdString());
        QKFileLogger logger;
        logger.initWithGlobalLogFlag(c.globalFlag, classes(), u"~/logs/%U-debug.rtf"_s);
        EXPECT_EQ(logger.shouldWriteLogForClassWithName(c.className), c.logs);
        EXPECT_EQ(logger.colorForClassWithName(c.className), c.colour);
    }
}

// Takes a logger from its configuration file to the written document, then lets a second logger
// continue the same file.
TEST_F(FileLoggerTest, EachMessageRewritesTheDocument)
{
    // The global flag is on, so Other logs without an entry, while Quiet is still held back by its
    // own NO.
    writePlist(
        rootFolder() + u"/config.plist"_s,
        Dictionary{{u"GlobalLogFlag"_s, "YES"}, {u"ClassConfigurations"_s, classes()}, {u"LogFilePath"_s, u"~/logs/%U-debug.rtf"_s}});
    {
        // The inner scope ends this logger before the file is read, so the later one can only
        // learn the earlier messages from disk.
        QKFileLogger logger;
        ASSERT_TRUE(logger.initWithLoggerConfigurationFileAtPath(rootFolder() + u"/config.plist"_s));
        EXPECT_TRUE(logger.globalLogFlag());
        EXPECT_EQ(logger.logFilePath(), documentPath());
        logger.logMessage(u"first {one}"_s, u"Loud"_s);
        logger.logMessage(u"not written"_s, u"Quiet"_s);
        logger.logMessage(u"second"_s, u"Other"_s);
    }
    const RtfDocument written = RtfDocument::fromRtf(readFile(documentPath()));
    // A line break goes before a message, not after it, so the document starts with one. The
    // braces come back as text.
    EXPECT_EQ(written.text(), u"\nfirst {one}\nsecond"_s);
    EXPECT_EQ(written.runs().constFirst().colour, QColor(255, 0, 0));
    // Readable and writable by the owner alone.
    EXPECT_EQ(modeOf(documentPath()), 0600u);

    // A logger of a later run goes on with the document.
    QKFileLogger later;
    // Since a message rewrites the whole document, this logger has to load the existing one first;
    // otherwise "third" would be all that is left.
    later.initWithGlobalLogFlag(false, classes(), documentPath());
    later.logMessage(u"third"_s, u"Loud"_s);
    EXPECT_EQ(RtfDocument::fromRtf(readFile(documentPath())).text(), u"\nfirst {one}\nsecond\nthird"_s);
}

// Quiet is stopped by its own flag, Unlisted by the global one. Neither may create the file or
// leave anything in the log held in memory.
TEST_F(FileLoggerTest, AClassThatMayNotLogWritesNothing)
{
    QKFileLogger logger;
    logger.initWithGlobalLogFlag(false, classes(), documentPath());
    logger.logMessage(u"hidden"_s, u"Quiet"_s);
    logger.logMessage(u"hidden"_s, u"Unlisted"_s);
    EXPECT_FALSE(QFileInfo::exists(documentPath()));
    EXPECT_TRUE(logger.log().isEmpty());
}

TEST_F(FileLoggerTest, PathsResolveHomeAndUser)
{
    // The first %U is replaced and the second stays as it is.
    EXPECT_EQ(QKFileLogger::resolvedLogFilePath(u"~/a/%U/%U.rtf"_s), QDir::homePath() + u"/a/"_s + loginName() + u"/%U.rtf"_s);
    // A tilde counts as the home folder at the start of the path; inside a name it is kept.
    EXPECT_EQ(QKFileLogger::resolvedLogFilePath(u"/var/x~/%U"_s), u"/var/x~/"_s + loginName());
}

// The shared logger reads the bundle's configuration when it is made: a new one for this
// case's bundle.
TEST_F(FileLoggerTest, TheSharedLoggerNamesTheCallerOfEachMessage)
{
    // Without class configurations the global flag decides for the caller's class.
    writePlist(resourcesFolder() + u"/QKFileLogConfiguration.plist"_s,
               Dictionary{{u"GlobalLogFlag"_s, "YES"}, {u"LogFilePath"_s, documentPath()}});
    Bundle::setMainBundle(Bundle::bundleWithPath(applicationsFolder() + u"/Velmor"_s));
    // Must come after the new main bundle is set and before the first message: a shared logger
    // left from an earlier case would keep that case's configuration and path.
    dropSharedInstancesForTesting();

    QKFileLogger caller;
    // This first use also makes the shared logger, which writes a message about its own start
    // ahead of the caller's.
    QKFileLogger::logSelf(&caller, "check", u"x=%d", 5);
    const QString text = RtfDocument::fromRtf(readFile(documentPath())).text();
    EXPECT_THAT(text.toStdString(), testing::StartsWith("\n+[QKFileLogger defaultFileLogger], new instance started at 20"));
    // MatchesRegex has to match the whole text, so the leading group takes up the lines before the
    // last. The caller's address differs from run to run and is matched as any hex number.
    EXPECT_THAT(text.toStdString(), testing::MatchesRegex("(.|\n)*\n-\\[\\(QKFileLogger \\*\\)0x[0-9a-f]+ check\\], x=5$"));
}

} // namespace
} // namespace velmor::test
