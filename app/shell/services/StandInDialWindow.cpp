/*
 * Provides a plain window, made on first request, and dials typed numbers through the connection
 * manager. The title is kept apart from the window, so it can be set before the window exists.
 */
#include "shell/services/StandInDialWindow.h"

#include "connections/QKConnectionManager.h"
#include "contacts/Contact.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "foundation/QKLog.h"

#include <QLabel>

StandInDialWindow::StandInDialWindow() = default;
StandInDialWindow::~StandInDialWindow() = default;

QWidget* StandInDialWindow::window()
{
    // Made once and owned here; later calls return the same pointer, valid as long as this object.
    if (!m_window) {
        m_window = std::make_unique<QMainWindow>();
        m_window->setObjectName(QStringLiteral("DialWindow"));
        auto* label = new QLabel(QStringLiteral("Dialling is not available in this build."));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setMargin(24);
        // The window takes ownership of the label, so nothing else deletes it.
        m_window->setCentralWidget(label);
        // Applies a title that was set before the window was made.
        m_window->setWindowTitle(m_title);
    }
    return m_window.get();
}

void StandInDialWindow::showDialWindow()
{
    ++m_showCount;
    QWidget* dialWindow = window();
    dialWindow->show();
    dialWindow->raise();
    dialWindow->activateWindow();
}

void StandInDialWindow::setDialWindowTitle(const QString& title)
{
    m_title = title;
    if (m_window)
        m_window->setWindowTitle(title);
}

void StandInDialWindow::setLastCalledContact(const std::shared_ptr<Contact>& contact, bool)
{
    // Null is stored too and clears the last contact, unlike in makeCallToContact(), which keeps
    // the earlier one.
    m_lastCalledContact = contact;
}

void StandInDialWindow::makeCallToNumber(const QString& number)
{
    // Enough of the dial window for calls placed from outside: the typed text, its white
    // space made single, on the default connection; no history, no checks.
    const QString simplified = number.simplified();
    // Asked for at each call, so a changed default takes effect with the next number. For example
    // "  12   34 " is dialled as "12 34"; without a connection the number is logged and dropped.
    const std::shared_ptr<QKTelephonyConnection> connection = QKConnectionManager::sharedInstance()->defaultConnection();
    if (!connection) {
        QKLog::logWithFormat(u"no connection to dial %@ on", simplified);
        return;
    }
    connection->makeCallTo(simplified);
}

void StandInDialWindow::makeCallToContact(const std::shared_ptr<Contact>& contact)
{
    if (contact)
        m_lastCalledContact = contact;
    QKLog::log(QStringLiteral("dialling is not available in this build"));
}
