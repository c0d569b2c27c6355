/*
 * Opens one panel per report, fills and centres it, and keeps it alive through a shared pointer in
 * a process-wide list. Both texts must be set before window() is first called: that call loads the
 * interface, and awakeFromNib() then copies them into the labels, so a later setter does not
 * change what is shown. OK and closing both end in release(), which gives up the list's pointer
 * from the event loop.
 */
#include "connections/ui/QKTelephonyErrorPanelController.h"

#include "connections/trace_keys.h"

#include "foundation/QKLog.h"

#include "core/bundle.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>

using namespace velmor::trace;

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

} // namespace

void QKTelephonyErrorPanelController::displayErrorPanelWithError(const std::optional<QString>& error,
                                                                 const std::optional<QString>& previousRequest)
{
    auto controller = std::make_shared<QKTelephonyErrorPanelController>();
    controller->init();
    controller->setError(error);
    controller->setPreviousRequest(previousRequest);

    QWidget* panel = controller->window();
    if (!panel)
        return; // the interface file could not be loaded (logged)

    // availableGeometry() leaves out the space taken by docks and menu bars. Without any screen
    // the panel stays where it is.
    if (QScreen* screen = panel->screen() ? panel->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = panel->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        panel->move(frame.topLeft());
    }
    // From here on the list owns the controller; the local pointer alone would let it go when this
    // function returns.
    openPanels().append(controller);
    controller->showWindow();
}

QKTelephonyErrorPanelController::QKTelephonyErrorPanelController() = default;

QKTelephonyErrorPanelController::~QKTelephonyErrorPanelController()
{
    setError(std::nullopt);
    setPreviousRequest(std::nullopt);
}

bool QKTelephonyErrorPanelController::init()
{
    const std::optional<QString> path = velmor::Bundle::mainBundle()->pathForResource(u"TelephonyErrorPanel"_s, u"ui"_s);
    return initWithWindowNibPath(path.value_or(QString()));
}

void QKTelephonyErrorPanelController::setError(const std::optional<QString>& error)
{
    m_error = error;
}

void QKTelephonyErrorPanelController::setPreviousRequest(const std::optional<QString>& previousRequest)
{
    m_previousRequest = previousRequest;
}

void QKTelephonyErrorPanelController::awakeFromNib()
{
    QKLog::traceSelf(this, "awakeFromNib", TraceStartup).logUsingFormat(QString());
    // What a telephone system sends is never read as markup.
    for (QLabel* field : {m_previousRequestField.get(), m_serverResponseField.get()}) {
        field->setTextFormat(Qt::PlainText);
        field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    m_serverResponseField->setText(m_error.value_or(QString()));
    m_previousRequestField->setText(m_previousRequest.value_or(QString()));
    connectAction(m_okButton.get(), &QAbstractButton::clicked, [this] { doOK(); });
}

void QKTelephonyErrorPanelController::doOK()
{
    // hide() sends no close event, so release() has to be called here as well.
    if (QWidget* panel = window())
        panel->hide();
    release();
}

void QKTelephonyErrorPanelController::windowWillClose()
{
    release();
}

void QKTelephonyErrorPanelController::release()
{
    // The weak pointer keeps a waiting call from prolonging the controller's life, and a second
    // release() finds nothing left to remove. While the call runs, `controller` holds the object,
    // so it is destroyed only after removeAll() has finished with the list.
    const std::weak_ptr<QKTelephonyErrorPanelController> self = weak_from_this();
    QMetaObject::invokeMethod(
        qApp,
        [self] {
            if (const auto controller = self.lock())
                openPanels().removeAll(controller);
        },
        Qt::QueuedConnection);
}
