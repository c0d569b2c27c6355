/*
 * Turns a failed assertion into one text, which is written to the log and, if the settings ask for
 * it, shown as a critical alert. The method and function handlers differ just in the place line
 * and the button title they give to report(), which does the rest. Neither stops the program
 * itself.
 */
#include "shell/QKAssertionHandler.h"
#include "shell/settings_keys.h"

#include "foundation/QKLog.h"

#include "core/bundle.h"
#include "core/format.h"
#include "core/user_defaults.h"

#include <QStringList>

using namespace velmor::settings;

QKAssertionHandler::QKAssertionHandler(std::shared_ptr<velmor::Alerts> alerts)
    : m_alerts(std::move(alerts))
{}

void QKAssertionHandler::handleFailureInMethod(const QString& method, const velmor::Object*, bool, const QString& file, int line,
                                               const QString& description)
{
    // The empty title makes report() leave the alert's buttons as they are.
    report(description, velmor::format(u"Method: %@\n", method), file, line, QString());
}

void QKAssertionHandler::handleFailureInFunction(const QString& function, const QString& file, int line, const QString& description)
{
    report(description, velmor::format(u"Function: %@\n", function), file, line,
           velmor::Bundle::mainBundle()->localizedStringForKey(QStringLiteral("Panel button: OK")));
}

void QKAssertionHandler::report(const QString& description, const QString& placeLine, const QString& file, int line,
                                const QString& buttonTitle)
{
    const QString text = velmor::format(u"\"%@\"\n\n", description) + placeLine + velmor::format(u"File: %@\n", cleanPath(file)) +
                         velmor::format(u"Line: %i\n", line);
    // The line breaks become spaces in a copy, which keeps the log entry on one line; the alert
    // still gets the text with its breaks.
    QKLog::logClass<QKAssertionHandler>("handleFailure")
        .logAlways(true)
        .logWithFormat(u"Assertion fired: %@", QString(text).replace(u'\n', u' '));
    // The log entry is already written, so without alerts or with the setting off the failure
    // still leaves a trace.
    if (m_alerts && velmor::UserDefaults::standard().boolForKey(ShowAssertionDialog)) {
        velmor::Alert alert;
        alert.style = velmor::Alert::Style::Critical;
        alert.messageText = QStringLiteral("Assertion fired!");
        alert.informativeText = text;
        if (!buttonTitle.isEmpty())
            alert.buttons = {buttonTitle};
        m_alerts->show(alert);
    }
}

QString QKAssertionHandler::cleanPath(const QString& path)
{
    const QStringList components = path.split(u'/');
    // The later of the two folder names wins. Whole components are compared, and a name not found
    // counts as -1.
    const qsizetype start =
        std::max(components.lastIndexOf(QStringLiteral("velmor")), components.lastIndexOf(QStringLiteral("velmorPlugins")));
    if (start < 0)
        return path;
    // For /src/velmor/app/a.cpp the start is 2, as the leading slash gives an empty first
    // component, and the result is .../velmor/app/a.cpp.
    QString result = QStringLiteral("...");
    for (qsizetype index = start; index < components.size(); ++index)
        result += u'/' + components.at(index);
    return result;
}
