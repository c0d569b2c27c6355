/*
 * Sends a program's standard error to a log file and clears old log files away, and checks names,
 * folders, permissions, refusals and removals. Successful redirections run in a child process
 * whose first standard error is a file named "original", so the test runner keeps its own
 * descriptor 2 and the result can be read back afterwards. Refused paths are tried in the test
 * process itself under a capture. The clean-up tests fill a temporary folder with files of chosen
 * names and dates, run the removal by age or by count, and compare what is left.
 */
#include "foundation/QKLogFile.h"

#include "foundation/QKLog.h"
#include "foundation/process_info.h"

#include "captured_stderr.h"
#include "child_process.h"
#include "file_contents.h"
#include "log_messages.h"
#include "test_environment.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using velmor::test::CapturedStderr;
using velmor::test::logMessages;
using velmor::test::logMessagesInFile;
using velmor::test::readFile;
using velmor::test::runInChild;
using velmor::test::ScopedEnv;
using velmor::test::writeFile;

// Log file names start with this name and a dot. The clean-up tests build their file names from
// it, so that they count as this program's files.
const QString kProcess = QString::fromLocal8Bit(program_invocation_short_name);

// Gives the path as the bytes that the POSIX calls below expect.
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Gives the permission bits without the file type: 0100600 becomes 0600. A link is not followed
// but reports its own mode, and a failed call leaves the zeroed structure, so the result 0 matches
// none of the modes expected here.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::lstat(native(path).constData(), &st);
    return st.st_mode & 07777;
}

// Opening for append creates a missing file but keeps the content of an existing one. A failed
// assertion leaves only this function; the calling test runs on, marked as failed.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append)) << path.toStdString();
}

// Creates the file (when missing) and sets its modification time.
void touchAt(const QString& path, qint64 unixSeconds)
{
    touch(path);
    // Access time and modification time are both set, on whole seconds, so that dates can be
    // compared exactly with a limit.
    const timespec times[2] = {{unixSeconds, 0}, {unixSeconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, native(path).constData(), times, 0), 0) << path.toStdString();
}

// System entries are included so that links without a target are listed too. The order by name
// lets tests compare the result with a fixed list.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Each test gets its own state folder, so the log folder starts out missing.
class LogFolderFixture : public testing::Test {
protected:
    QString stateHome() const { return m_state.path(); }
    QString expectedLogFolder() const
    {
        return m_state.path() + u'/' + QKFoundation::appSpecificLibrarySubpath() + QStringLiteral("/Logs");
    }

    QTemporaryDir m_state;
    // Must stay below m_state, because its initializer reads that folder's path. Members are
    // destroyed in reverse order, so the variable's guard goes before the folder does.
    ScopedEnv m_env{"XDG_STATE_HOME", QFile::encodeName(m_state.path())};
    QTemporaryDir m_scratch;
};

TEST_F(LogFolderFixture, NamesCarryProcessStartMinuteAndPid)
{
    const QDateTime before = QDateTime::currentDateTime();
    const QString name = QKLogFile::standardNewLogFileNameForLoggingToFolder(QString());
    const QDateTime after = QDateTime::currentDateTime();
    // A program called demo with process identifier 42 would give demo.20240131-0905.42.log. The
    // program name is escaped because it may contain characters that mean something in a pattern.
    const QRegularExpression pattern(
        QStringLiteral("^%1\\.(\\d{8}-\\d{4})\\.%2\\.log$").arg(QRegularExpression::escape(kProcess)).arg(::getpid()));
    const QRegularExpressionMatch match = pattern.match(name);
    ASSERT_TRUE(match.hasMatch()) << name.toStdString();
    const QString stamp = match.captured(1);
    // The minute can turn between the two readings of the clock, so a match with either one is
    // enough.
    EXPECT_TRUE(stamp == before.toString(QStringLiteral("yyyyMMdd-HHmm")) || stamp == after.toString(QStringLiteral("yyyyMMdd-HHmm")));
    EXPECT_EQ(QKLogFile::standardLogFilePath(),
              QKLogFile::standardLogFolder() + u'/' + QKLogFile::standardNewLogFileNameForLoggingToFolder(QKLogFile::standardLogFolder()));
}

TEST_F(LogFolderFixture, TakenNamesGetACounter)
{
    const QString folder = m_scratch.path();
    // The names of this minute and the next, so a minute that turns during the test changes nothing.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList bases;
    for (const QDateTime& t : {now, now.addSecs(60)})
        bases.append(QStringLiteral("%1.%2.%3").arg(kProcess, t.toString(QStringLiteral("yyyyMMdd-HHmm"))).arg(::getpid()));
    const auto takeAll = [&](const QString& suffix) {
        for (const QString& base : bases)
            touch(folder + u'/' + base + suffix);
    };
    // Either minute's name is right, as the clock may have passed into the second one by the time
    // the name is made.
    const auto isOneOf = [&](const QString& name, const QString& suffix) { return name == bases[0] + suffix || name == bases[1] + suffix; };

    takeAll(QStringLiteral(".log"));
    EXPECT_TRUE(isOneOf(QKLogFile::standardNewLogFileNameForLoggingToFolder(folder), QStringLiteral(".1.log")));
    takeAll(QStringLiteral(".1.log"));
    EXPECT_TRUE(isOneOf(QKLogFile::standardNewLogFileNameForLoggingToFolder(folder), QStringLiteral(".2.log")));
    for (int n = 2; n <= 999; ++n)
        takeAll(QStringLiteral(".%1.log").arg(n));
    // With the plain name and the counters 1 to 999 all taken, the search gives up and returns the
    // plain name, although that file exists.
    EXPECT_TRUE(isOneOf(QKLogFile::standardNewLogFileNameForLoggingToFolder(folder), QStringLiteral(".log")));
}

TEST_F(LogFolderFixture, LogFolderLiesBelowTheStateFolder)
{
    EXPECT_EQ(QKLogFile::standardLogFolder(), expectedLogFolder());
}

TEST_F(LogFolderFixture, UnusableStateFolderFallsBackToAPrivateFolderNeverTmp)
{
    const QString sub = QKFoundation::appSpecificLibrarySubpath();
    // A plain file in place of the state folder makes it unusable for every user, root included,
    // which missing permissions would not.
    const QString notAFolder = m_scratch.filePath(QStringLiteral("state-file"));
    touch(notAFolder);
    // Replaces the fixture's value for the rest of this test. The folder must be worked out anew
    // on each call, because the answers below change with the environment and the folder's mode
    // inside one process.
    ScopedEnv state("XDG_STATE_HOME", native(notAFolder));

    QTemporaryDir runtime;
    ::chmod(native(runtime.path()).constData(), 0700);
    {
        ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", native(runtime.path()));
        EXPECT_EQ(QKLogFile::standardLogFolder(), runtime.path() + u'/' + sub + QStringLiteral("/Logs"));
    }
    // A runtime folder that others may enter is not used either: the home gets a hidden one.
    ::chmod(native(runtime.path()).constData(), 0755);
    {
        ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", native(runtime.path()));
        EXPECT_EQ(QKLogFile::standardLogFolder(), QDir::homePath() + QStringLiteral("/.") + sub + QStringLiteral("/Logs"));
    }
    {
        ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", nullptr);
        EXPECT_EQ(QKLogFile::standardLogFolder(), QDir::homePath() + QStringLiteral("/.") + sub + QStringLiteral("/Logs"));
    }
    EXPECT_NE(QKLogFile::standardLogFolder(), QStringLiteral("/tmp"));
}

// Descriptor 2 itself is re-opened: raw writes, stdio and QKLog all land in the file, and
// giving standard error back restores the one the process had before the first re-opening.
TEST_F(LogFolderFixture, StandardErrorLandsInTheLogFile)
{
    // Stands for the standard error the child starts with, so it must receive only what is written
    // after the log file is given up.
    const QString original = m_scratch.filePath(QStringLiteral("original"));
    const QString second = m_scratch.filePath(QStringLiteral("second.log"));
    // Each failing step returns its own number, so the exit code tells which re-opening went
    // wrong.
    const int code = runInChild(original, [&] {
        if (!QKLogFile::setLogFilePath(QKLogFile::standardLogFilePath(), true))
            return 1;
        ::write(STDERR_FILENO, "raw write\n", 10);
        std::fprintf(stderr, "stdio write\n");
        QKLog::log(QStringLiteral("through QKLog"));
        if (!QKLogFile::setLogFilePath(second, false))
            return 2;
        ::write(STDERR_FILENO, "second file\n", 12);
        // Two files were set one after the other, yet this goes back to the standard error from
        // before the first, not to the first log file.
        QKLogFile::clearLogFilePath();
        ::write(STDERR_FILENO, "given back\n", 11);
        return 0;
    });
    ASSERT_EQ(code, 0);

    const QString folder = expectedLogFolder();
    const QStringList files = entriesOf(folder);
    // The log folder did not exist before, so the one file in it is the one the child opened, and
    // its name need not be worked out again here.
    ASSERT_EQ(files.size(), 1);
    const QString first = folder + u'/' + files.first();
    const QByteArray firstText = readFile(first);
    // The raw line comes before the stdio line because standard error is not buffered and each
    // write reaches the file at once.
    EXPECT_TRUE(firstText.startsWith("raw write\nstdio write\n"));
    EXPECT_TRUE(firstText.contains("through QKLog"));
    EXPECT_FALSE(firstText.contains("second file") || firstText.contains("given back"));
    EXPECT_EQ(readFile(second), "second file\n");
    EXPECT_EQ(readFile(original), "given back\n");

    EXPECT_EQ(modeOf(first), 0600u);
    EXPECT_EQ(modeOf(second), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
    // The folder above Logs is private as well, not only the one that holds the files.
    EXPECT_EQ(modeOf(QFileInfo(folder).path()), 0700u);
}

// An existing log folder and log file left looser by an older run are tightened when the
// file is opened; a folder the user chose elsewhere is left alone.
TEST_F(LogFolderFixture, ExistingLogFolderAndFileAreMadePrivate)
{
    const QString folder = expectedLogFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    const QString file = folder + QStringLiteral("/old.log");
    // The old content has to survive: opening the file changes its mode but must not empty it.
    writeFile(file, "older run\n");
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    const QString elsewhere = m_scratch.filePath(QStringLiteral("mine.log"));
    writeFile(elsewhere, "");
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(m_scratch.path()).constData(), 0755), 0);

    const QString original = m_scratch.filePath(QStringLiteral("original"));
    ASSERT_EQ(runInChild(original, [&] { return QKLogFile::setLogFilePath(file, false) ? 0 : 1; }), 0);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(readFile(file), "older run\n");

    ASSERT_EQ(runInChild(original, [&] { return QKLogFile::setLogFilePath(elsewhere, false) ? 0 : 1; }), 0);
    // The file itself becomes private wherever it lies; only its folder outside the log folder
    // keeps the mode it had.
    EXPECT_EQ(modeOf(elsewhere), 0600u);
    EXPECT_EQ(modeOf(m_scratch.path()), 0755u);
}

TEST_F(LogFolderFixture, RelativePathsLieInTheLogFolderAndFilesAreAppended)
{
    const QString original = m_scratch.filePath(QStringLiteral("original"));
    // Each pass is a process of its own, as with two starts of a program. The first has to create
    // folder and file, the second finds both and adds its line at the end.
    for (const char* text : {"first run\n", "second run\n"}) {
        ASSERT_EQ(runInChild(original,
                             [&] {
                                 if (!QKLogFile::setLogFilePath(QStringLiteral("fixed.log"), true))
                                     return 1;
                                 ::write(STDERR_FILENO, text, std::strlen(text));
                                 return 0;
                             }),
                  0);
    }
    EXPECT_EQ(readFile(expectedLogFolder() + QStringLiteral("/fixed.log")), "first run\nsecond run\n");
}

// A failed re-opening keeps the old standard error and says so.
TEST_F(LogFolderFixture, FailedReopeningKeepsStandardError)
{
    const QString original = m_scratch.filePath(QStringLiteral("original"));
    const QString target = m_scratch.filePath(QStringLiteral("target"));
    const QString link = m_scratch.filePath(QStringLiteral("link.log"));
    touch(target);
    // The target exists and could be written, so what is refused is the link itself. The empty
    // target at the end shows that nothing was written through it.
    ASSERT_TRUE(QFile::link(target, link));
    const int code = runInChild(original, [&] {
        if (QKLogFile::setOptionalLogFilePath(link))
            return 1;
        ::write(STDERR_FILENO, "still here\n", 11);
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readFile(original), "still here\n");
    EXPECT_EQ(readFile(target), "");
}

TEST_F(LogFolderFixture, RefusesWhatCannotHoldALog)
{
    const QString dir = m_scratch.path();
    QDir(dir).mkdir(QStringLiteral("folder"));
    touch(dir + QStringLiteral("/plain"));
    // The link points to a file that does not exist. Opening it must not create that file, which
    // the last check of this test confirms.
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/nowhere"), dir + QStringLiteral("/dangling.log")));
    struct Case {
        QString path;
        bool createFolder;
        QString message; // empty: refused without a message
    };
    // In turn: no path, a folder in place of the file, a file in place of the parent folder, a
    // missing parent that may not be created, and a link without a target.
    const Case cases[] = {
        {QString(), true, {}},
        {dir + QStringLiteral("/folder"), true, dir + QStringLiteral("/folder is not a regular file")},
        {dir + QStringLiteral("/plain/x.log"), true, dir + QStringLiteral("/plain is not a folder")},
        {dir + QStringLiteral("/missing/x.log"), false, {}},
        {dir + QStringLiteral("/dangling.log"), true, QStringLiteral("Cannot create log file at ") + dir + QStringLiteral("/dangling.log")},
    };
    for (const Case& c : cases) {
        CapturedStderr capture;
        EXPECT_FALSE(QKLogFile::setLogFilePath(c.path, c.createFolder)) << c.path.toStdString();
        ::write(STDERR_FILENO, "unchanged\n", 10);
        // The raw line written after the refusal must arrive in the capture as the last message,
        // which shows that descriptor 2 still leads where it did. Alone it means a silent refusal;
        // with one message before it, the refusal was reported.
        const QStringList messages = logMessages(capture.text());
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_EQ(messages.last(), QStringLiteral("unchanged")) << c.path.toStdString();
        if (c.message.isEmpty()) {
            EXPECT_EQ(messages.size(), 1) << messages.join(u'|').toStdString();
        } else {
            ASSERT_EQ(messages.size(), 2) << c.path.toStdString();
            EXPECT_TRUE(messages.first().endsWith(c.message)) << messages.first().toStdString();
            EXPECT_TRUE(messages.first().contains(QStringLiteral("setLogFilePath"))) << messages.first().toStdString();
        }
    }
    // A refusal leaves nothing behind, neither the folder it was told not to create nor the target
    // of the link.
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/missing")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/nowhere")));
}

TEST_F(LogFolderFixture, RefusesAFileItMayNotWrite)
{
    // Root may write a file whatever its mode says, so the refusal could not be seen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "needs a user whom file permissions bind; running as root";
    const QString path = m_scratch.filePath(QStringLiteral("readonly.log"));
    touch(path);
    ::chmod(native(path).constData(), 0400);
    CapturedStderr capture;
    EXPECT_FALSE(QKLogFile::setLogFilePath(path, true));
    const QStringList messages = logMessages(capture.text());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().endsWith(QStringLiteral("Cannot write log file at ") + path));
}

// A process identifier above any pid_max: no process has it.
#define kDeadPid "99999999"

// A folder of log files named with times set by the test.
class CleanUpFixture : public testing::Test {
protected:
    // Files older than this second are removed by age. The tests place dates around it as offsets,
    // where 86400 is one day.
    static constexpr qint64 kLimit = 1700000000; // the clean-up's limit date, Unix seconds

    QString folder() const { return m_dir.path(); }
    QString at(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

TEST_F(CleanUpFixture, AgeRemovesOlderLogFilesOfThisProgramOnly)
{
    const QString p = kProcess;
    QTemporaryDir elsewhere;
    // Ten seconds older than the limit, so the link made to it below counts as old, however new
    // the link itself is.
    touchAt(elsewhere.filePath(QStringLiteral("target")), kLimit - 10);
    // A name belongs to this program when the program name is followed by a dot and the part
    // before the final .log holds only digits, dots and hyphens. So .1.2-3.log qualifies, while
    // .2023a.log has a letter and x.log lacks the dot after the name. The date must lie before the
    // limit; a file exactly at it stays.
    const struct {
        QString name;
        qint64 time;
        bool removed;
    } files[] = {
        {p + QStringLiteral(".log"), kLimit - 1, true}, // an empty middle part counts
        {p + QStringLiteral(".20230101-1200." kDeadPid ".log"), kLimit - 86400, true},
        {p + QStringLiteral(".1.2-3.log"), kLimit - 1, true},
        {p + QStringLiteral(".20231115-0000." kDeadPid ".1.log"), kLimit + 1, false}, // newer
        {p + QStringLiteral(".7.log"), kLimit, false},                                // exactly at the limit
        {p + QStringLiteral("x.log"), kLimit - 1, false},                             // another program's
        {p + QStringLiteral(".2023a.log"), kLimit - 1, false},
        {p + QStringLiteral(".log.gz"), kLimit - 1, false},
        {QStringLiteral("other.20230101.log"), kLimit - 1, false},
    };
    for (const auto& f : files)
        touchAt(at(f.name), f.time);
    ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("target")), at(p + QStringLiteral(".9.log"))));

    CapturedStderr capture;
    QKLogFile::removeLogfilesOlderThan(velmor::Date::fromUnixTime(double(kLimit)), folder());
    const QStringList messages = logMessages(capture.text());
    for (const auto& f : files)
        EXPECT_EQ(QFileInfo::exists(at(f.name)), !f.removed) << f.name.toStdString();
    // A link is judged by its target's date; the link goes, the target stays.
    EXPECT_FALSE(QFileInfo(at(p + QStringLiteral(".9.log"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("target"))));
    // One message for each removal: the three table entries marked as removed, and the link.
    EXPECT_EQ(messages.size(), 4);
    EXPECT_TRUE(messages.contains(QStringLiteral("Removing log file %1 due to log file age").arg(at(p + QStringLiteral(".log")))))
        << messages.join(u'\n').toStdString();
}

TEST_F(CleanUpFixture, CountKeepsTheNewestFiles)
{
    // Names and dates run in opposite directions: 20230101 gets the limit plus 80 seconds,
    // 20230108 the limit plus 10. Keeping files by the date in the name would therefore keep the
    // wrong ones.
    for (int i = 0; i < 8; ++i)
        touchAt(at(QStringLiteral("%1.2023010%2-1200." kDeadPid ".log").arg(kProcess).arg(i + 1)),
                kLimit + 10 * (8 - i)); // newest first by name
    touchAt(at(kProcess + QStringLiteral("x.log")), kLimit - 1000);
    touchAt(at(QStringLiteral("unrelated.txt")), kLimit - 1000);

    QKLogFile::removeOldLogfilesFromFolder(folder(), 8);
    // Eight log files fit a limit of eight, so all stay, together with the two files that are not
    // this program's logs.
    EXPECT_EQ(entriesOf(folder()).size(), 10);

    // The three oldest go, which are those named 06 to 08. The two foreign files are older still,
    // but they are neither counted nor removed.
    QKLogFile::removeOldLogfilesFromFolder(folder(), 5);
    QStringList expected;
    for (int i = 0; i < 5; ++i)
        expected.append(QStringLiteral("%1.2023010%2-1200." kDeadPid ".log").arg(kProcess).arg(i + 1));
    expected << kProcess + QStringLiteral("x.log") << QStringLiteral("unrelated.txt");
    expected.sort();
    EXPECT_EQ(entriesOf(folder()), expected);
}

// Files that share a modification date still count one by one.
TEST_F(CleanUpFixture, CountPrunesFilesThatShareADate)
{
    const QString p = kProcess;
    for (const char* middle : {".1", ".2", ".3", ".4"})
        touchAt(at(p + QLatin1String(middle) + QStringLiteral(".log")), kLimit);
    touchAt(at(p + QStringLiteral(".0.log")), kLimit + 60);

    QKLogFile::removeOldLogfilesFromFolder(folder(), 2);
    // The newest file takes the first of the two places. Among the four with equal dates the name
    // decides, and the last one, .4.log, takes the second.
    EXPECT_EQ(entriesOf(folder()), QStringList({p + QStringLiteral(".0.log"), p + QStringLiteral(".4.log")}));
}

TEST_F(CleanUpFixture, AFolderThatCannotBeListedIsLeftAlone)
{
    QKLogFile::removeLogfilesOlderThan(velmor::Date::fromUnixTime(double(kLimit)), at(QStringLiteral("missing")));
    // A count of 0 would remove every log file that may go, so nothing softens this call. The
    // final listing also shows that the missing folder was not created.
    QKLogFile::removeOldLogfilesFromFolder(at(QStringLiteral("missing")), 0);
    touchAt(at(QStringLiteral("plain")), kLimit);
    QKLogFile::removeOldLogfilesFromFolder(at(QStringLiteral("plain")), 0);
    EXPECT_EQ(entriesOf(folder()), QStringList({QStringLiteral("plain")}));
}

// A second start cleans up while another copy runs: that copy's file stays, whatever its
// age and however many files there are; a file whose process has ended goes.
TEST_F(CleanUpFixture, TheLogFileOfAnotherLiveRunStays)
{
    QProcess other;
    // The process identifier in the name decides whether a file is in use: sleep is a different
    // program, but files that carry its identifier stay while it runs.
    other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(other.waitForStarted());
    const QString live = kProcess + QStringLiteral(".20230101-1200.%1.log").arg(other.processId());
    // The identifier must also be found when a counter follows it.
    const QString liveNumbered = kProcess + QStringLiteral(".20230101-1200.%1.2.log").arg(other.processId());
    const QString ended = kProcess + QStringLiteral(".20230101-1200." kDeadPid ".log");
    for (const QString& name : {live, liveNumbered, ended})
        touchAt(at(name), kLimit - 86400);
    QStringList running{live, liveNumbered};
    running.sort();

    QKLogFile::removeLogfilesOlderThan(velmor::Date::fromUnixTime(double(kLimit)), folder());
    EXPECT_EQ(entriesOf(folder()), running);
    // Even a count of 0 spares the files of a live process.
    QKLogFile::removeOldLogfilesFromFolder(folder(), 0);
    EXPECT_EQ(entriesOf(folder()), running);

    other.kill();
    // Waiting also collects the ended child. Until then its identifier would still exist and its
    // files could pass for those of a live run.
    other.waitForFinished();
    QKLogFile::removeOldLogfilesFromFolder(folder(), 0);
    EXPECT_TRUE(entriesOf(folder()).isEmpty());
}

// Whatever limits the settings give, the running program's own log file stays.
TEST_F(CleanUpFixture, TheCurrentLogFileIsNeverRemoved)
{
    const QString current = at(kProcess + QStringLiteral(".1.log"));
    touchAt(at(kProcess + QStringLiteral(".2.log")), kLimit - 100);
    touchAt(at(kProcess + QStringLiteral(".3.log")), kLimit - 200);
    QTemporaryDir other;
    const int code = runInChild(other.filePath(QStringLiteral("original")), [&] {
        if (!QKLogFile::setLogFilePath(current, false))
            return 1;
        // The open file is made the oldest of the three, so both the age limit and the count would
        // choose it if it were not the current one.
        const timespec old[2] = {{kLimit - 300, 0}, {kLimit - 300, 0}};
        ::utimensat(AT_FDCWD, native(current).constData(), old, 0);
        // The limit is moved a day ahead, so all three files are older than it. This call removes
        // the other two, and the next one finds only the current file.
        QKLogFile::removeLogfilesOlderThan(velmor::Date::fromUnixTime(double(kLimit + 86400)), folder());
        QKLogFile::removeOldLogfilesFromFolder(folder(), 0);
        return 0;
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(entriesOf(folder()), QStringList({kProcess + QStringLiteral(".1.log")}));
    const QStringList written = logMessagesInFile(current);
    // The child's standard error is the current log file, so the messages about the two removals
    // end up in it.
    EXPECT_EQ(written.size(), 2);
}

} // namespace
