#include "shell/QKApplication.h"

#include "shell/AppController.h"
#include "shell/hang_up_key.h"
#include "shell/modal_alert.h"
#include "shell/system_power_callback.h"

#include "QKTelephony/QKTelephonyTraceKeys.h"
#include "shell/trace_keys.h"

#include "connections/PreferencesManager.h"

#include "foundation/QKLog.h"

#include "core/exception.h"

#include <QKeyEvent>
#include <QWidget>

using namespace velmor::trace;

QKApplication::QKApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setQuitOnLastWindowClosed(false);
    // The session ends the program: the quit steps run before the loop returns.
    connect(this, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_delegate)
            velmor::catchAtBoundary([this] { m_delegate->applicationWillTerminate(); });
    });
}

QKApplication::~QKApplication() = default;

void QKApplication::setDelegate(std::shared_ptr<AppController> delegate)
{
    m_delegate = std::move(delegate);
}

void QKApplication::setPowerNotifications(std::unique_ptr<velmor::PowerNotifications> power)
{
    m_power = std::move(power);
}

int QKApplication::run()
{
    if (m_terminated)
        return 0;
    if (!m_power)
        m_power = velmor::PowerNotifications::createLogind();
    const bool registered =
        m_power->registerForSystemPower([this](velmor::PowerMessage message) { systemPowerCallback(*m_power, message, m_delegate.get()); });
    if (!registered)
        QKLog::logSelf(this, "run").logAlways(true).logWithFormat(u"IORegisterForSystemPower failed (%@)\n", m_power->lastError());
    PreferencesManager::sharedInstance();
    if (m_delegate) {
        m_delegate->applicationWillFinishLaunching();
        m_delegate->applicationDidFinishLaunching();
    }
    int code = 0;
    if (!m_terminated) {
        m_running = true;
        code = exec();
        m_running = false;
    }
    // The quit steps have deregistered already unless the loop ended some other way.
    if (m_power->isRegistered())
        deregisterSystemSleepAndWakeupNotifications();
    return code;
}

void QKApplication::deregisterSystemSleepAndWakeupNotifications()
{
    if (!m_power || !m_power->deregister())
        QKLog::logSelf(this, "deregisterSystemSleepAndWakeupNotifications")
            .logAlways(true)
            .log(QStringLiteral("IODeregisterForSystemPower failed\n"));
}

void QKApplication::terminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    if (m_delegate)
        velmor::catchAtBoundary([this] { m_delegate->applicationWillTerminate(); });
    // A panel of the start-up (before the event loop runs) waits in a loop of its own.
    endModalAlerts();
    quit();
}

void QKApplication::activateIgnoringOtherApps(bool ignoringOtherApps)
{
    if (!ignoringOtherApps)
        return;
    QWidget* window = activeWindow();
    if (!window && m_delegate)
        window = m_delegate->mainWindow();
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    else if (!window->isVisible())
        window->show();
    window->raise();
    // Qt asks the desktop in its own way: _NET_ACTIVE_WINDOW under X11, an activation
    // token (xdg-activation) under Wayland.
    window->activateWindow();
}

bool QKApplication::isActive() const
{
    return applicationState() == Qt::ApplicationActive;
}

bool QKApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    velmor::catchAtBoundary([&] { handled = sendEvent(receiver, event); });
    return handled;
}

bool QKApplication::sendEvent(QObject* receiver, QEvent* event)
{
    // A key press from the desktop reaches its window first and is then forwarded to the
    // focused widget: only the first delivery counts.
    if (event->type() == QEvent::KeyPress && receiver && receiver->isWindowType() && m_delegate) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const std::optional<QKeyCombination> hangUpKey = configuredHangUpKey();
        if (hangUpKey && isHangUpKeyPress(*key, *hangUpKey, capsLockIsOn(*key))) {
            QKLog::logSelf(this, "sendEvent")
                .logAlways(true)
                .forAnyTraceKeyOf({TraceInboundCalls, TraceOutboundCalls})
                .logUsingFormat(u"will clear connection");
            velmor::catchAtBoundary([this] { m_delegate->clearConnection(); });
        }
    }
    return QApplication::notify(receiver, event);
}
