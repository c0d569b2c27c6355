/*
 * Shows a connection's advanced settings in a panel loaded from a .ui file and binds its widgets
 * to the settings dictionary. The dictionary may be set before or after the panel loads:
 * m_configuration holds it until awakeFromNib() creates the binder, and later changes go straight
 * to that binder. OK and Cancel merely close the panel in different ways; neither handler touches
 * the dictionary.
 */
#include "QKTelephony/ui/QKAdvancedConfigurationPanelController.h"

#include "QKTelephony/QKTelephonyTraceKeys.h"

#include "foundation/QKLog.h"

#include "core/class_registry.h"

#include <QDialog>
#include <QDialogButtonBox>

using namespace velmor::trace;

using namespace Qt::StringLiterals;

QKAdvancedConfigurationPanelController::QKAdvancedConfigurationPanelController() = default;
QKAdvancedConfigurationPanelController::~QKAdvancedConfigurationPanelController() = default;

bool QKAdvancedConfigurationPanelController::initWithNibPath(const QString& nibPath, const velmor::MutableDictionary::Ptr& configuration)
{
    if (!initWithWindowNibPath(nibPath))
        return false;
    setConfiguration(configuration);
    return true;
}

QWidget* QKAdvancedConfigurationPanelController::window()
{
    return WindowController::window();
}

void QKAdvancedConfigurationPanelController::awakeFromNib()
{
    WindowController::awakeFromNib();
    m_configurationController = std::make_unique<velmor::Binder>(m_advancedView.get(), keyProperty);
    // Hands over the dictionary set so far, which setConfiguration() could only store while there
    // was no binder.
    m_configurationController->setDictionary(m_configuration);
    // findChild() searches nested widgets too and gives null when there is no button box; such a
    // panel works without these two connections.
    if (auto* buttons = window()->findChild<QDialogButtonBox*>()) {
        connectAction(buttons, &QDialogButtonBox::accepted, [this, buttons] { doOK(buttons); });
        connectAction(buttons, &QDialogButtonBox::rejected, [this, buttons] { doCancel(buttons); });
    }

    // Recorded once at loading, so resizing the view later does not change the reported value.
    m_initialHeightOfAdvancedViewContainer = m_advancedView->height();
    const double height = m_initialHeightOfAdvancedViewContainer;
    QKLog::traceSelf(this, "awakeFromNib", TraceGUILayout).logUsingFormat(u"initialHeightOfAdvancedViewContainer: %f"_s, height);
}

velmor::MutableDictionary::Ptr QKAdvancedConfigurationPanelController::configuration() const
{
    return m_configuration;
}

void QKAdvancedConfigurationPanelController::setConfiguration(const velmor::MutableDictionary::Ptr& configuration)
{
    // Compares the pointers, not the contents: another dictionary with equal entries is still
    // bound, while setting the same one again leaves the binder alone.
    if (configuration == m_configuration)
        return;
    m_configuration = configuration;
    if (m_configurationController)
        m_configurationController->setDictionary(m_configuration);
}

void QKAdvancedConfigurationPanelController::doOK(QObject*)
{
    // Asks whether the window is loaded first, so window() is called only for an existing panel. A
    // dialog finishes with the result Accepted; any other widget is just hidden.
    QWidget* panel = isWindowLoaded() ? window() : nullptr;
    if (auto* dialog = qobject_cast<QDialog*>(panel))
        dialog->accept();
    else if (panel)
        panel->hide();
}

void QKAdvancedConfigurationPanelController::doCancel(QObject*)
{
    QWidget* panel = isWindowLoaded() ? window() : nullptr;
    // reject() makes a dialog finish with Rejected, by which code that runs it can tell Cancel
    // from OK.
    if (auto* dialog = qobject_cast<QDialog*>(panel))
        dialog->reject();
    else if (panel)
        panel->hide();
}

QWidget* QKAdvancedConfigurationPanelController::advancedView() const
{
    return m_advancedView.get();
}

velmor::Binder* QKAdvancedConfigurationPanelController::configurationController() const
{
    return m_configurationController.get();
}

double QKAdvancedConfigurationPanelController::initialHeightOfAdvancedViewContainer() const
{
    return m_initialHeightOfAdvancedViewContainer;
}

// QKVelmorPlugin names this class as a string when it creates its default panel, so a rename must
// be made in both places.
VELMOR_REGISTER_CLASS(QKAdvancedConfigurationPanelController);
