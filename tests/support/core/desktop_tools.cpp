/*
 * Runs the installed command-line tools and reduces their output to a bare desktop file name. Both
 * queries go through answerOf, which looks the tool up in PATH and runs it in a stripped
 * environment. A missing tool gives std::nullopt, while one that does not finish gives a text in
 * angle brackets, so a comparison fails with a readable value.
 */
#include "desktop_tools.h"

#include <QProcess>
#include <QStandardPaths>

namespace velmor::test {

namespace {

// The answer of a desktop tool, on a desktop of no particular kind.
std::optional<QString> answerOf(const QString& tool, const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return std::nullopt;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These variables would let the developer's own session decide which desktop's defaults apply;
    // the rest of the environment, such as the test's home and XDG folders, is passed on.
    for (const char* variable : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                                 "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "XDG_MENU_PREFIX"})
        environment.remove(QString::fromLatin1(variable));
    environment.insert(QStringLiteral("GIO_USE_VFS"), QStringLiteral("local"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // Also false when the program could not be started, which yields the same marker.
    if (!process.waitForFinished(10000))
        return QStringLiteral("<%1 did not finish>").arg(tool);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

bool refreshDesktopDatabase(const QString& applicationsFolder)
{
    const QString update = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    return !update.isEmpty() && QProcess::execute(update, {QStringLiteral("-q"), applicationsFolder}) == 0;
}

std::optional<QString> xdgMimeDefault(const QString& mimeType)
{
    const std::optional<QString> answer =
        answerOf(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    return answer ? std::optional<QString>(answer->trimmed()) : std::nullopt;
}

std::optional<QString> gioDefault(const QString& mimeType)
{
    const std::optional<QString> answer = answerOf(QStringLiteral("gio"), {QStringLiteral("mime"), mimeType});
    if (!answer)
        return std::nullopt;
    // Only the first line names the default. "Default application for “text/html”: a.desktop"
    // gives "a.desktop", the part after the first ": ". Another first line means no default and
    // gives an empty string, except the "<gio did not finish>" marker, which is passed through.
    const QString first = answer->section(u'\n', 0, 0);
    if (!first.startsWith(QLatin1String("Default application")))
        return first.startsWith(u'<') ? first : QString();
    return first.section(QStringLiteral(": "), 1).trimmed();
}

} // namespace velmor::test
