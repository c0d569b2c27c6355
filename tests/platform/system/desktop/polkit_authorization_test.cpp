// PolkitAuthorization against a fake pkcheck placed first in PATH, which records its
// arguments and exits with the code a test gives it; and the program's polkit policy.

#include "system/polkit_authorization.h"

#include "file_contents.h"
#include "qt_printers.h"
#include "test_environment.h"
#include "wait_until.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace velmor;
using velmor::test::ScopedEnv;

// Keeps copies of what the callback was given, so that a test can check them after the callback
// has returned.
struct Answer {
    AuthorizationResult result;
    QString reason;
};

class PolkitAuthorizationTest : public ::testing::Test {
protected:
    // The environment steers the fake, so a test changes its behaviour without writing the script
    // again. The script writes the arguments file before it prints or hangs, which makes the
    // existence of that file a sign that it has started.
    PolkitAuthorizationTest()
    {
        EXPECT_TRUE(m_bin.isValid());
        // Records one argument a line, says something on stderr, exits as told.
        test::writeFile(fakePkcheck(), R"(#!/bin/sh
printf '%s\n' "$@" > "$FAKE_PKCHECK_ARGUMENTS"
[ -n "$FAKE_PKCHECK_STDERR" ] && printf '%s\nsecond line\n' "$FAKE_PKCHECK_STDERR" >&2
[ -n "$FAKE_PKCHECK_HANG" ] && exec sleep 60
exit "$FAKE_PKCHECK_EXIT"
)");
        // writeFile is not relied on for the execute bit; without it the script could not be
        // started.
        QFile::setPermissions(fakePkcheck(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString fakePkcheck() const { return m_bin.filePath(QStringLiteral("pkcheck")); }
    QString argumentsFile() const { return m_bin.filePath(QStringLiteral("arguments")); }

    // Asks and waits for the answer; fails when `done` runs inside authorize().
    std::optional<Answer> ask(Authorization& authorization)
    {
        std::optional<Answer> answer;
        authorization.authorize(kUnlockConnectionSettingsAction, [&](AuthorizationResult result, const QString& reason) {
            answer = Answer{result, reason};
        });
        EXPECT_FALSE(answer.has_value()) << "answered inside authorize()";
        // The callback arrives through the event loop, so the wait has to run it. If no answer
        // comes in time the result is nullopt, which is why the tests assert on it before they
        // look inside.
        EXPECT_TRUE(test::waitUntil([&] { return answer.has_value(); }, 10));
        return answer;
    }

    // Declared first because the two variables below are built from its path; they are also
    // destroyed before the folder is.
    QTemporaryDir m_bin;
    // The system folders stay behind the fake's folder so that the script still finds sleep.
    ScopedEnv m_path{"PATH", m_bin.path().toUtf8() + ":/usr/bin:/bin"};
    ScopedEnv m_arguments{"FAKE_PKCHECK_ARGUMENTS", argumentsFile().toUtf8()};
};

TEST_F(PolkitAuthorizationTest, MapsEachExitCodeAndAsksForThisProcessAndAction)
{
    struct Case {
        int exitCode;
        AuthorizationResult result;
        const char* reasonHolds; // empty: no reason
        // Rows that leave this out print "Action unknown". The last row prints polkit's message
        // about an unregistered action instead, and the reason must then name the folder where
        // policies are installed.
        const char* diagnostic = "Action unknown";
    };
    const Case cases[] = {
        {0, AuthorizationResult::Authorized, ""},
        {1, AuthorizationResult::NotAuthorized, "not allowed"},
        {2, AuthorizationResult::NotAuthorized, "authentication agent"},
        {3, AuthorizationResult::NotAuthorized, "dismissed"},
        {126, AuthorizationResult::Unavailable, "Action unknown"},
        {127, AuthorizationResult::Unavailable, "Action unknown"},
        {42, AuthorizationResult::Unavailable, "Action unknown"},
        // An install for one user: polkit never sees the action.
        {127, AuthorizationResult::Unavailable, "/usr/share/polkit-1/actions",
         "Error checking for authorization org.velmor.Velmor.connection.modify: GDBus.Error:org.freedesktop.PolicyKit1."
         "Error.Failed: Action org.velmor.Velmor.connection.modify is not registered"},
    };
    // The process to be authorized is this one. The fake runs as a child with another id, so
    // passing the wrong one would show.
    const QStringList expectedArguments{QStringLiteral("--action-id"), kUnlockConnectionSettingsAction, QStringLiteral("--process"),
                                        QString::number(QCoreApplication::applicationPid()), QStringLiteral("--allow-user-interaction")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitCode);
        // If the fake did not run in this round, the arguments of the round before would still be
        // there and pass the comparison.
        QFile::remove(argumentsFile());
        ScopedEnv exitCode("FAKE_PKCHECK_EXIT", QByteArray::number(c.exitCode));
        // The fake prints a diagnostic just for the codes that mean unavailable. For 1, 2 and 3 it
        // stays silent, so the words expected there have to come from the exit code.
        ScopedEnv stderrText("FAKE_PKCHECK_STDERR", c.result == AuthorizationResult::Unavailable ? c.diagnostic : "");
        PolkitAuthorization authorization;
        const std::optional<Answer> answer = ask(authorization);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->result, c.result);
        if (*c.reasonHolds) {
            EXPECT_TRUE(answer->reason.contains(QLatin1String(c.reasonHolds))) << answer->reason.toStdString();
            // The fake follows its diagnostic with "second line"; only the first line of stderr
            // may reach the reason.
            EXPECT_FALSE(answer->reason.contains(QLatin1String("second line"))) << "one line beside the lock";
        } else {
            EXPECT_TRUE(answer->reason.isEmpty());
        }
        // The script ends each argument with a line feed, so splitting leaves an empty piece at
        // the end, which is skipped. Five arguments give five parts, compared in order.
        EXPECT_EQ(QString::fromUtf8(test::readFile(argumentsFile())).split(u'\n', Qt::SkipEmptyParts), expectedArguments);
    }
}

TEST_F(PolkitAuthorizationTest, WithoutPkcheckTheLockCannotOpenAndSaysWhy)
{
    QTemporaryDir empty;
    // Replaces the fixture's PATH with one empty folder, so neither the fake nor an installed
    // pkcheck can be found. It is set before the object is made, so it holds whenever the search
    // takes place.
    ScopedEnv path("PATH", empty.path().toUtf8());
    PolkitAuthorization authorization;
    const std::optional<Answer> answer = ask(authorization);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->result, AuthorizationResult::Unavailable);
    EXPECT_TRUE(answer->reason.contains(QLatin1String("pkcheck"))) << answer->reason.toStdString();
}

TEST_F(PolkitAuthorizationTest, AProgramThatCannotStartIsUnavailable)
{
    // The file exists but has lost its execute bit, and its path is handed over directly. This
    // reaches the failure to start, which differs from the failure to find a program.
    QFile::setPermissions(fakePkcheck(), QFile::ReadOwner | QFile::WriteOwner);
    PolkitAuthorization authorization(fakePkcheck());
    const std::optional<Answer> answer = ask(authorization);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->result, AuthorizationResult::Unavailable);
    EXPECT_FALSE(answer->reason.isEmpty());
}

TEST_F(PolkitAuthorizationTest, DestroyedWhileAskingNeverAnswers)
{
    ScopedEnv hang("FAKE_PKCHECK_HANG", "1");
    // Lives outside the inner block so that a late callback would still write to a live variable
    // and be noticed.
    bool answered = false;
    {
        PolkitAuthorization authorization;
        authorization.authorize(kUnlockConnectionSettingsAction, [&](AuthorizationResult, const QString&) { answered = true; });
        // Waits until the fake is really running; otherwise the object could be destroyed before
        // there is a process to abandon.
        ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(argumentsFile()); }, 10)) << "pkcheck did not start";
    }
    // Gives an answer that is still queued the chance to arrive before the check.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(answered);
}

TEST(PolkitPolicy, IsWellFormedAndKeepsTheActionForAdministrators)
{
    QFile file(test::sourceDir() + QStringLiteral("/resources/org.velmor.Velmor.policy"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList actions;
    QMap<QString, QString> defaults;
    QString currentAction;
    while (!xml.atEnd()) {
        // Text, comments and end tags are passed over. An allow_ element belongs to the action
        // whose start tag was read last, so currentAction has to be set before its children are
        // met.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        if (name == QLatin1String("action")) {
            currentAction = xml.attributes().value(QLatin1String("id")).toString();
            actions.append(currentAction);
        } else if (name.startsWith(QLatin1String("allow_")) && currentAction == kUnlockConnectionSettingsAction) {
            defaults.insert(name, xml.readElementText());
        }
    }
    // The loop also ends at a parse error, with whatever was collected until then, so this comes
    // before the contents are compared.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line " << xml.lineNumber();
    EXPECT_EQ(actions, QStringList{kUnlockConnectionSettingsAction});
    const QString adminKeep = QStringLiteral("auth_admin_keep");
    // Comparing whole maps makes an extra or absent allow_ element fail as well as a wrong value.
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(defaults, (QMap<QString, QString>{{QStringLiteral("allow_any"), adminKeep},
                                                {QStringLiteral("allow_inactive"), adminKeep},
                                                {QStringLiteral("allow_active"), adminKeep}}));
}

} // namespace
