#pragma once

#include "QKTelephony/export.h"

#include "core/mutable_dictionary.h"
#include "core/object.h"
#include "core/value.h"

#include <QString>

#include <memory>
#include <optional>

class QWidget;
class QKAdvancedConfigurationPanel;
class QKTelephonyConnection;

namespace velmor {
class Binder;
class Bundle;
} // namespace velmor

// The base class of a telephony plug-in's principal class. The application makes one
// object of it per plug-in bundle, by the class name that the bundle's Info.plist gives
// under NSPrincipalClass, and initialises it with initWithBundle(); it lives for the run.
//
// The object answers for its connection type as a whole: identity and version (from the
// bundle's Info.plist), the connection class, the settings of a new connection, the
// capability flags and the advanced settings view. A plug-in must override
// connectionClassName() and should override pluginName(); it may override any operation.
//
// Two-phase initialisation: the constructor only zeroes the members; initWithBundle()
// runs after construction, so that overrides take part.
class QKTELEPHONY_EXPORT QKVelmorPlugin : public velmor::Object {
public:
    QKVelmorPlugin();
    ~QKVelmorPlugin() override;

    // Designated initialiser: keeps the bundle. False stands for a failed initialisation.
    virtual bool initWithBundle(const std::shared_ptr<velmor::Bundle>& bundle);

    virtual std::shared_ptr<velmor::Bundle> pluginBundle() const;
    virtual void setPluginBundle(const std::shared_ptr<velmor::Bundle>& bundle);

    // Info.plist CFBundleIdentifier: the connection type's identifier; null when absent.
    virtual std::optional<QString> pluginIdentifier() const;
    // The user-visible name of the connection type; base: "Generic Plugin".
    virtual QString pluginName() const;
    // Info.plist CFBundleShortVersionString; null when absent.
    virtual std::optional<QString> pluginVersionString() const;
    // "<pluginName> (plugin: <pluginVersionString>)", through the operations.
    virtual QString pluginTypeAndVersionString() const;
    // The framework's localized "could not connect" text filled with the connection name.
    virtual QString pluginConnectionErrorStringWithConnectionName(const std::optional<QString>& connectionName) const;
    // The class name (as registered) of the plug-in's connection class, derived from
    // QKTelephonyConnection. Abstract: the base reports an assertion failure and raises
    // QKMustOverrideMethodException.
    virtual QString connectionClassName() const;
    // The path of the application's icon (the main bundle's resource of type "icns" named
    // by the application's display name); null when there is none. The caller loads it.
    virtual std::optional<QString> connectionImage() const;
    // Whether the settings of this type's connections stay locked until the user
    // authorizes; base: NO.
    virtual bool needsAuthorization() const;
    // A new dictionary with the entries of Info.plist QKConnectionDefaults (empty when
    // absent); every call returns a fresh one that the caller owns.
    virtual velmor::MutableDictionary::Ptr defaultConfiguration() const;
    // Info.plist QKPluginCapabilities as it stands (a dictionary of flags); null when absent.
    virtual velmor::Value capabilities() const;

    // The advanced settings view, bound to the connection's displayConfiguration. The
    // panel controller is made on the first call and kept; later calls re-point it at the
    // given connection's settings, so all connections of the type share one view. Null
    // when the plug-in has no panel or it cannot be loaded (logged). Main thread only.
    virtual QWidget* advancedViewForConnection(QKTelephonyConnection& connection);
    // The plug-in bundle's resource "AdvancedConfigurationPanel" (a Qt Designer .ui file).
    virtual std::optional<QString> pathToAdvancedConfigurationPanel() const;
    // The registered class name of the panel controller; a plug-in may name a subclass of
    // QKAdvancedConfigurationPanelController. Base: "QKAdvancedConfigurationPanelController".
    virtual QString advancedConfigurationPanelControllerClass() const;
    virtual std::shared_ptr<QKAdvancedConfigurationPanel> advancedViewController() const;
    virtual void setAdvancedViewController(const std::shared_ptr<QKAdvancedConfigurationPanel>& controller);
    // The kept panel's binder; null before the first advancedViewForConnection().
    virtual velmor::Binder* advancedConfigurationController() const;

protected:
    std::shared_ptr<velmor::Bundle> m_pluginBundle;
    std::shared_ptr<QKAdvancedConfigurationPanel> m_advancedViewController;

private:
    std::optional<QString> infoString(const QString& key) const;
};
