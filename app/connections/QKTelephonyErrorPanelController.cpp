/*
 * Shows a panel with the text of a telephone system's error and of the request that led to it. One
 * static call makes the controller, gives it both texts, has the window made, centres it and adds
 * the controller to the list of open panels. That list keeps the controller alive while the user
 * reads. Both the OK button and closing the window end in release(), which takes the controller
 * off the list in a later pass of the event loop.
 */
#include "connections/QKTelephonyErrorPanelController.h"

#include "connections/trace_keys.h"

#include "foundation/QKLog.h"

#include "core/bundle.h"
#include "core/exception.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMetaObject>
#include <QScreen>

#include <cxxabi.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The open panels: each keeps itself here from its opening until OK or closing. Never
// destroyed, so that panels still open at exit are not torn down after the application
// object.
QList<std::shared_ptr<QKTelephonyErrorPanelController>>& openPanels()
{
    static auto* panels = new QList<std::shared_ptr<QKTelephonyErrorPanelController>>();
    return *panels;
}

// Releases the panel's controller when the user closes the panel without OK.
class CloseWatcher final : public QObject {
public:
    CloseWatcher(std::function<void()> onClose, QObject* parent) : QObject(parent), m_onClose(std::move(onClose)) {}

    // Watches without consuming: the base class's answer is passed on, so the panel still closes
    // as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            m_onClose();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onClose;
};

} // namespace

void QKTelephonyErrorPanelController::displayErrorPanelWithError(const std::optional<QString>& error,
                                                                 const std::optional<QString>& previousRequest)
{
    // Must be owned by a shared pointer, since release() relies on weak_from_this().
    auto controller = std::make_shared<QKTelephonyErrorPanelController>();
    controller->init();
    // Both texts are set before window() is asked for, because awakeFromNib() copies them into the
    // labels and the setters don't touch the labels.
    controller->setError(error);
    controller->setPreviousRequest(previousRequest);

    QWidget* panel = controller->window();
    if (!panel)
        return; // the interface file could not be loaded (logged)

    // Centres on the part of the screen that taskbars leave free. With an area of 1920 x 1080 at
    // (0, 0) and a frame of 400 x 200, the top left corner becomes (760, 440). Without a screen
    // the panel stays where it is.
    if (QScreen* screen = panel->screen() ? panel->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = panel->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        panel->move(frame.topLeft());
    }
    // From here the controller outlives this function; on the early return above it goes with the
    // local pointer.
    openPanels().append(controller);
    panel->show();
    panel->raise();
    panel->activateWindow();
}

QKTelephonyErrorPanelController::QKTelephonyErrorPanelController() = default;

QKTelephonyErrorPanelController::~QKTelephonyErrorPanelController()
{
    setError(std::nullopt);
    setPreviousRequest(std::nullopt);
}

bool QKTelephonyErrorPanelController::init()
{
    const std::optional<QString> path =
        velmor::Bundle::mainBundle()->pathForResource(u"TelephonyErrorPanel"_s, u"ui"_s);
    return initWithWindowNibPath(path.value_or(QString()));
}

void QKTelephonyErrorPanelController::setError(const std::optional<QString>& error)
{
    _error = error;
}

void QKTelephonyErrorPanelController::setPreviousRequest(const std::optional<QString>& previousRequest)
{
    _previousRequest = previousRequest;
}

QList<velmor::Outlet> QKTelephonyErrorPanelController::outlets() const
{
    // These names and types must agree with those looked up in connectOutlets().
    return {velmor::outlet<QLabel>(u"previousRequestField"_s), velmor::outlet<QLabel>(u"serverResponseField"_s),
            velmor::outlet<QAbstractButton>(u"okButton"_s)};
}

void QKTelephonyErrorPanelController::connectOutlets(QWidget& root)
{
    m_previousRequestField = velmor::InterfaceFile::find<QLabel>(&root, u"previousRequestField"_s);
    m_serverResponseField = velmor::InterfaceFile::find<QLabel>(&root, u"serverResponseField"_s);
    // What a telephone system sends is never read as markup.
    for (QLabel* field : {m_previousRequestField, m_serverResponseField}) {
        field->setTextFormat(Qt::PlainText);
        field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

    auto* okButton = velmor::InterfaceFile::find<QAbstractButton>(&root, u"okButton"_s);
    QObject::connect(okButton, &QAbstractButton::clicked, okButton, [this] { doOK(); });
    // The root widget owns the watcher as its child, so the two go together.
    root.installEventFilter(new CloseWatcher([this] { release(); }, &root));
}

void QKTelephonyErrorPanelController::awakeFromNib()
{
    try {
        QKLog::logSelf(this, "awakeFromNib").logAlways(true).forTraceKey(TraceStartup).logUsingFormat(QString());
        m_serverResponseField->setText(_error.value_or(QString()));
        m_previousRequestField->setText(_previousRequest.value_or(QString()));
    } catch (abi::__forced_unwind&) {
        // Thread cancellation in glibc unwinds the stack with this exception. The catch-all below
        // would swallow it, which ends the process, so it is passed on first.
        throw;
    } catch (...) {
        const velmor::Exception exception = velmor::currentException();
        QKLog::logSelf(this, "awakeFromNib")
            .logAlways(true)
            .logWithFormat(u"Caught exception: %@ / %@"_s, exception.name(), exception.reason());
    }
}

void QKTelephonyErrorPanelController::doOK()
{
    // Hiding a widget sends no close event, so the watcher stays quiet and release() has to be
    // called here.
    if (QWidget* panel = window())
        panel->hide();
    release();
}

void QKTelephonyErrorPanelController::release()
{
    // A weak pointer, so that the queued call doesn't prolong the controller's life and does
    // nothing if it is gone.
    const std::weak_ptr<QKTelephonyErrorPanelController> self = weak_from_this();
    // Queued because the caller is still inside the button's signal or the panel's event filter;
    // dropping the last reference there would destroy the controller under running code. A second
    // release is harmless, as removeAll() then finds nothing.
    QMetaObject::invokeMethod(
        qApp,
        [self] {
            if (const auto controller = self.lock())
                openPanels().removeAll(controller);
        },
        Qt::QueuedConnection);
}
