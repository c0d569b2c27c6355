/*
 * Asks polkit by running one pkcheck child process per question and turns the way it ends into a
 * result with a text for the user. authorize() starts the process and returns; the finished or the
 * failed-to-start signal later leads to the shared finish step, which queues the caller's
 * callback. m_context ties this together: it is the parent of the processes and the receiver of
 * the queued answers, so destroying it drops whatever is still outstanding.
 */
#include "system/polkit_authorization.h"

#include "core/log_sink.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <memory>

namespace velmor {

namespace {

using Done = std::function<void(AuthorizationResult result, const QString& reason)>;

// Hands the answer over through the event loop, so it never arrives inside authorize().
void answerLater(QObject* context, const Done& done, AuthorizationResult result, const QString& reason)
{
    // The arguments are copied into the call, since the caller's references may be gone when it
    // runs. A call still queued when the context is destroyed is discarded.
    QMetaObject::invokeMethod(
        context, [done, result, reason] { done(result, reason); }, Qt::QueuedConnection);
}

// pkcheck's diagnostic, first line only and bounded: it is shown beside the lock.
QString diagnostic(QProcess* process)
{
    // At most 4096 bytes are decoded. Trimming comes before the cut at the first line break, so
    // leading blank lines do not produce an empty text.
    const QString text = QString::fromLocal8Bit(process->readAllStandardError().left(4096)).trimmed();
    return text.section(u'\n', 0, 0).left(300);
}

// pkcheck's exit codes, as its manual gives them.
std::pair<AuthorizationResult, QString> answerForExitCode(int code, const QString& detail)
{
    switch (code) {
    case 0: return {AuthorizationResult::Authorized, {}};
    case 1: return {AuthorizationResult::NotAuthorized, QStringLiteral("You are not allowed to change these settings.")};
    case 2: return {AuthorizationResult::NotAuthorized, QStringLiteral("No authentication agent runs to ask for the password.")};
    case 3: return {AuthorizationResult::NotAuthorized, QStringLiteral("The password request was dismissed.")};
    default: // 126 malformed options, 127 polkit failed to check, anything else
        // The exit code alone does not tell a missing action from other failures, so pkcheck's
        // message is searched for it before the general answer is given.
        if (detail.contains(QLatin1String("is not registered")))
            return {AuthorizationResult::Unavailable,
                    QStringLiteral("The program's polkit action is not installed: polkit reads actions only from "
                                   "/usr/share/polkit-1/actions, where an install for one user cannot put them. "
                                   "Install the program's package to unlock these settings.")};
        return {AuthorizationResult::Unavailable,
                detail.isEmpty() ? QStringLiteral("polkit could not check the authorization (pkcheck exit code %1).").arg(code)
                                 : QStringLiteral("polkit could not check the authorization: %1").arg(detail)};
    }
}

} // namespace

PolkitAuthorization::PolkitAuthorization(QString program)
    : m_program(std::move(program)),
      m_context(new QObject)
{}

PolkitAuthorization::~PolkitAuthorization()
{
    const auto processes = m_context->findChildren<QProcess*>();
    for (QProcess* process : processes) {
        // Disconnected before the kill: waitForFinished() can emit finished, which would otherwise
        // run the handler during destruction. Each wait is bounded to one second, and m_context
        // deletes the processes after this body.
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
    }
}

void PolkitAuthorization::authorize(const QString& actionID, Done done)
{
    // Searched for at each question, so a pkcheck installed while the program runs is found the
    // next time.
    const QString program = m_program.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("pkcheck")) : m_program;
    if (program.isEmpty()) {
        static std::atomic_bool reported = false;
        // exchange() returns the old value, so only the first caller sees false and logs, across
        // all objects of the class.
        if (!reported.exchange(true))
            logToSink(QStringLiteral("polkit's pkcheck is not installed: settings that need authorization stay locked"));
        answerLater(m_context.get(), done, AuthorizationResult::Unavailable,
                    QStringLiteral("polkit is not installed (no pkcheck program), so these settings cannot be unlocked."));
        return;
    }

    auto* process = new QProcess(m_context.get());
    process->setProgram(program);
    process->setArguments({QStringLiteral("--action-id"), actionID, QStringLiteral("--process"),
                           QString::number(QCoreApplication::applicationPid()), QStringLiteral("--allow-user-interaction")});
    // Only standard error stays connected, because diagnostic() reads it once the process has
    // ended.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // Both handlers hold their own copy of finish, so the flag is shared between them: the first
    // answer wins and done is called at most once.
    auto answered = std::make_shared<bool>(false);
    auto finish = [this, process, done, answered](AuthorizationResult result, const QString& reason) {
        if (*answered)
            return;
        *answered = true;
        // This runs inside a signal of the process, so deleting it directly would destroy the
        // sender while it is still emitting.
        process->deleteLater();
        answerLater(m_context.get(), done, result, reason);
    };
    // Connected before start(), which may already report a failure. A crash is sorted out first,
    // since the exit code means nothing then.
    QObject::connect(process, &QProcess::finished, m_context.get(), [process, finish](int code, QProcess::ExitStatus status) {
        if (status == QProcess::CrashExit) {
            finish(AuthorizationResult::Unavailable, QStringLiteral("polkit's pkcheck stopped unexpectedly."));
            return;
        }
        const auto [result, reason] = answerForExitCode(code, diagnostic(process));
        finish(result, reason);
    });
    // A process that fails to start never emits finished, so it is answered here. A crash does
    // emit finished and is left to the handler above.
    QObject::connect(process, &QProcess::errorOccurred, m_context.get(), [process, finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(AuthorizationResult::Unavailable,
                   QStringLiteral("polkit's pkcheck could not be started: %1").arg(process->errorString()));
    });
    process->start();
}

std::shared_ptr<Authorization> makePolkitAuthorization()
{
    // The empty default program makes authorize() look for pkcheck in PATH.
    return std::make_shared<PolkitAuthorization>();
}

} // namespace velmor
