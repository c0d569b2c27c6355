#pragma once

#include "QKTelephony/export.h"

#include "core/mutable_dictionary.h"

#include <QString>

class QWidget;

namespace velmor {
class Binder;
}

// The advanced settings panel of a plug-in, as the plug-in object drives it. This library
// does not link the widget toolkit: the panel controller that loads the interface file
// and binds its controls (QKAdvancedConfigurationPanelController, in QKTelephonyUi)
// implements this interface, and the plug-in object creates it by class name.
class QKTELEPHONY_EXPORT QKAdvancedConfigurationPanel {
public:
    QKAdvancedConfigurationPanel() = default;
    QKAdvancedConfigurationPanel(const QKAdvancedConfigurationPanel&) = delete;
    QKAdvancedConfigurationPanel& operator=(const QKAdvancedConfigurationPanel&) = delete;
    virtual ~QKAdvancedConfigurationPanel();

    // Designated initialiser: the interface file at `nibPath`, the panel controller being
    // its owner, and the settings that its controls edit. Loads nothing yet.
    virtual bool initWithNibPath(const QString& nibPath, const velmor::MutableDictionary::Ptr& configuration) = 0;
    // The panel's window, loading the interface file on the first call; null when the
    // file could not be loaded. Main thread only.
    virtual QWidget* window() = 0;

    virtual velmor::MutableDictionary::Ptr configuration() const = 0;
    // Re-points the panel's controls at another settings dictionary (or none).
    virtual void setConfiguration(const velmor::MutableDictionary::Ptr& configuration) = 0;

    // The view that the preferences window embeds; null until the window is loaded.
    virtual QWidget* advancedView() const = 0;
    // The binder between the view's controls and `configuration`; the preferences window
    // commits pending edits through it. Null until the window is loaded.
    virtual velmor::Binder* configurationController() const = 0;
    virtual double initialHeightOfAdvancedViewContainer() const = 0;
};
