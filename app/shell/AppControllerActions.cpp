// AppController: the menu actions that open folders, windows, web pages and a feedback mail.

#include "shell/AppController.h"

#include "shell/ShellPlatform.h"
#include "shell/services/ShellServices.h"

#include "shell/MainMenu.h"
#include "shell/shell_strings.h"

#include "connections/ui/QKCallPointsWindowController.h"

#include "QKTelephony/QKTelephonyTraceKeys.h"

#include "foundation/QKLog.h"
#include "foundation/QKLogFile.h"
#include "foundation/process_info.h"

#include "core/bundle.h"

#include <QDesktopServices>
#include <QFile>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

using namespace velmor::trace;

namespace {

// Built-in addresses, for a bundle whose strings or Info.plist do not name their own.
const QString kBuiltInReleaseNotesURL = QStringLiteral("https://www.velmor.org/release-notes/");
const QString kBuiltInFeedbackAddress = QStringLiteral("feedback@velmor.org");

bool isWebAddress(const QUrl& url)
{
    return url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") && !url.host().isEmpty();
}

} // namespace

// The folder, web page and feedback actions all end here, so the platform's openURL function, when
// one is set, takes the place of the desktop for each of them. A refusal is logged under the
// caller's `method` name. The callers in this file ignore the result, so the user sees no message.
bool AppController::openWithDesktop(const QUrl& url, const char* method)
{
    const bool opened = m_platform->openURL ? m_platform->openURL(url) : QDesktopServices::openUrl(url);
    if (!opened) {
        // toDisplayString() leaves out a password contained in the URL, so none reaches the log.
        const QString shown = url.toDisplayString();
        QKLog::logSelf(this, method).logAlways(true).logWithFormat(u"The desktop could not open %@", shown);
    }
    return opened;
}

void AppController::openExtrasFolder()
{
    // fromLocalFile() treats the whole text as a path, so a '#' or '%' in a folder name is not
    // read as URL syntax.
    openWithDesktop(QUrl::fromLocalFile(velmor::Bundle::mainBundle()->bundlePath() + QStringLiteral("/Extras")), "openExtrasFolder");
}

void AppController::openLogFolder()
{
    openWithDesktop(QUrl::fromLocalFile(QKLogFile::standardLogFolder()), "openLogFolder");
}

void AppController::showAcknowledgementsPanel()
{
    // Both outlets belong to the main menu object, so before setMainMenu() has taken it there is
    // nothing to show and the call returns silently.
    QWidget* panel = m_mainMenu ? m_mainMenu->acknowledgementsPanel.get() : nullptr;
    QTextBrowser* textView = m_mainMenu ? m_mainMenu->acknowledgementsTextView.get() : nullptr;
    if (!panel || !textView)
        return;
    if (!m_acknowledgementsLoaded) {
        const std::optional<QString> path =
            velmor::Bundle::mainBundle()->pathForResource(QStringLiteral("Acknowledgements"), QStringLiteral("html"));
        QFile file(path.value_or(QString()));
        // `path` is tested first: without a resource, `file` has an empty name and open() is not
        // tried.
        if (!path || !file.open(QIODevice::ReadOnly)) {
            QKLog::logSelf(this, "showAcknowledgementsPanel")
                .logAlways(true)
                .logWithFormat(u"Cannot open acknowledgements page (%@)", path);
            return;
        }
        textView->setHtml(QString::fromUtf8(file.readAll()));
        m_acknowledgementsLoaded = true;
    }
    // show() does nothing for a panel that is already visible, so raise() and activateWindow() are
    // what bring it forward on later calls.
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void AppController::openLocalizedURL(const QString& key, const QString& fallback, const char16_t* notSetMessage, const char* method)
{
    // A result equal to the key counts as "not set": `notSetMessage` is logged and nothing opens.
    // An empty result gets past that comparison but is stopped by isWebAddress(), since an empty
    // URL is not valid.
    const QString text = velmor::Bundle::mainBundle()->localizedStringForKey(key, fallback);
    if (text == key) {
        QKLog::logSelf(this, method).logAlways(true).log(QString::fromUtf16(notSetMessage));
        return;
    }
    // The strings come with the program, but only web pages are opened from them.
    const QUrl url(text, QUrl::StrictMode);
    if (!isWebAddress(url)) {
        QKLog::logSelf(this, method).logAlways(true).logWithFormat(u"%@ is not a web address: %@", key, text);
        return;
    }
    openWithDesktop(url, method);
}

void AppController::openHelpURL()
{
    openLocalizedURL(QStringLiteral("QKHelpURL"), QString(), u"Cannot open help page, QKHelpURL not set in localized strings",
                     "openHelpURL");
}

void AppController::openDataProtectionInfoURL()
{
    openLocalizedURL(QStringLiteral("QKDataProtectionInfoURL"), QString(),
                     u"Cannot open data protection info page, QKDataProtectionInfoURL not set in localized strings",
                     "openDataProtectionInfoURL");
}

void AppController::openReleaseNotesURL()
{
    openLocalizedURL(QStringLiteral("QKReleaseNotesURL"), kBuiltInReleaseNotesURL,
                     u"Cannot open release notes, QKReleaseNotesURL not set in localized strings", "openReleaseNotesURL");
}

void AppController::showCallPointsWindow()
{
    QKCallPointsWindowController::showCallPointsWindow();
}

// Subject and body are percent-encoded, so they contain sequences such as "%20" that look like
// place markers. The three parts must therefore go into one arg() call, which replaces the markers
// in a single pass; chained calls would search the text already inserted. The encoded bytes are
// plain ASCII, so fromLatin1() loses nothing.
void AppController::sendFeedback()
{
    const QString name = QKFoundation::shortApplicationName();
    const QString version = shellInfoString(QStringLiteral("CFBundleShortVersionString"));
    const QString build = shellInfoString(QStringLiteral("CFBundleVersion"));
    const QString subject = shellFormat(u"%@ %@ (%@) Feedback (%@)", name, version, build, QString());
    const QString body = shellString(u"Please do not change the subject of this email.");
    QString address = shellInfoString(QStringLiteral("QKFeedbackAddress"));
    if (address.isEmpty())
        address = kBuiltInFeedbackAddress;
    // Every part is escaped on its own: an address from the Info.plist cannot add
    // recipients or headers to the mail.
    const QString text =
        QStringLiteral("mailto:%1?subject=%2&body=%3")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(address, "@")), QString::fromLatin1(QUrl::toPercentEncoding(subject)),
                 QString::fromLatin1(QUrl::toPercentEncoding(body)));
    const QUrl url(text, QUrl::StrictMode);
    // A mailto URL has no host and would fail isWebAddress(), so its scheme is checked here before
    // it goes to the desktop.
    if (!url.isValid() || url.scheme() != u"mailto")
        return;
    openWithDesktop(url, "sendFeedback");
}

void AppController::showPreferencePanel()
{
    // Traced before the controller is tested, so the request appears in the trace even when there
    // is no window to show.
    QKLog::traceSelf(this, "showPreferencePanel", TraceTelephonyConnections).logUsingFormat(u"");
    if (m_preferencesPanelController)
        m_preferencesPanelController->showWindow();
}

void AppController::showBonjourWindow()
{
    // The Local Users service is optional; without it this action and reresolve() do nothing.
    if (m_services->localUsers)
        m_services->localUsers->showBonjourWindow();
}

void AppController::reresolve()
{
    if (m_services->localUsers)
        m_services->localUsers->reresolve();
}
