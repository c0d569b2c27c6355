#pragma once

#include "QKTelephony/ui/export.h"

#include "QKTelephony/QKAdvancedConfigurationPanel.h"

#include "ui/binder.h"
#include "ui/window_controller.h"

#include <QWidget>

#include <memory>

// The advanced settings panel of a plug-in: a window loaded from the plug-in's interface
// file "AdvancedConfigurationPanel" (a Qt Designer .ui file), of which the view named
// "advancedView" is what the preferences window embeds. The view's controls that carry a
// "configKey" property edit that entry of `configuration`, both ways.
//
// The window may hold a QDialogButtonBox; its accept and reject buttons run doOK() and
// doCancel(). A plug-in may subclass this class, register the subclass by name and name
// it in its plug-in object's advancedConfigurationPanelControllerClass(). Main thread only.
//
// The class is registered by name when this library is loaded. A program that makes panels
// only by name must keep the library loaded: a linker that drops unused libraries
// (--as-needed) drops it unless the program refers to one of its symbols.
class QKTELEPHONY_UI_EXPORT QKAdvancedConfigurationPanelController : public velmor::WindowController, public QKAdvancedConfigurationPanel {
public:
    QKAdvancedConfigurationPanelController();
    ~QKAdvancedConfigurationPanelController() override;

    bool initWithNibPath(const QString& nibPath, const velmor::MutableDictionary::Ptr& configuration) override;
    QWidget* window() override;
    // Binds the view's controls to the configuration, connects the buttons and records
    // the view's height as loaded. Subclasses that override it call it first.
    void awakeFromNib() override;
    velmor::MutableDictionary::Ptr configuration() const override;
    void setConfiguration(const velmor::MutableDictionary::Ptr& configuration) override;
    // Closes the window as accepted (a dialog) or hides it.
    virtual void doOK(QObject* sender);
    // Closes the window as rejected (a dialog) or hides it.
    virtual void doCancel(QObject* sender);
    QWidget* advancedView() const override;
    velmor::Binder* configurationController() const override;
    double initialHeightOfAdvancedViewContainer() const override;

    // The dynamic property that names a control's settings key.
    static constexpr const char* keyProperty = "configKey";

protected:
    velmor::MutableDictionary::Ptr m_configuration;
    velmor::WindowOutlet<QWidget> m_advancedView{this, QStringLiteral("advancedView")};
    std::unique_ptr<velmor::Binder> m_configurationController;
    double m_initialHeightOfAdvancedViewContainer = 0.0;
};
