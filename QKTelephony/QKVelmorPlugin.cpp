/*
 * Gives a telephony plug-in default behaviour, much of it read from its bundle's property list, so
 * that a subclass overrides only what differs. initWithBundle() stores the bundle that these
 * look-ups depend on; before it has run they find nothing. The advanced settings panel is made on
 * first demand, by path and class name obtained from overridable methods, and then kept and
 * pointed at whichever connection is asked for next.
 */
#include "QKTelephony/QKVelmorPlugin.h"

#include "QKTelephony/QKAdvancedConfigurationPanel.h"
#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKTelephonyFrameworkBundle.h"

#include "foundation/QKLog.h"
#include "foundation/assertion_extensions.h"
#include "foundation/process_info.h"

#include "core/bundle.h"
#include "core/class_registry.h"
#include "core/format.h"

using namespace Qt::StringLiterals;

QKVelmorPlugin::QKVelmorPlugin() = default;
QKVelmorPlugin::~QKVelmorPlugin() = default;

bool QKVelmorPlugin::initWithBundle(const std::shared_ptr<velmor::Bundle>& bundle)
{
    // Goes through the virtual setter, so an override of it takes part. Such an override must
    // still fill m_pluginBundle, because the methods below read that member and not
    // pluginBundle().
    setPluginBundle(bundle);
    return true;
}

std::shared_ptr<velmor::Bundle> QKVelmorPlugin::pluginBundle() const
{
    return m_pluginBundle;
}

void QKVelmorPlugin::setPluginBundle(const std::shared_ptr<velmor::Bundle>& bundle)
{
    m_pluginBundle = bundle;
}

std::optional<QString> QKVelmorPlugin::infoString(const QString& key) const
{
    if (!m_pluginBundle)
        return std::nullopt;
    const velmor::Value value = m_pluginBundle->infoDictionary().value(key);
    // Values of another type are treated as absent and not converted: a version stored as the
    // number 1.2 instead of the string "1.2" yields std::nullopt.
    if (!value.isString())
        return std::nullopt;
    return value.string();
}

std::optional<QString> QKVelmorPlugin::pluginIdentifier() const
{
    return infoString(u"CFBundleIdentifier"_s);
}

QString QKVelmorPlugin::pluginName() const
{
    return u"Generic Plugin"_s;
}

std::optional<QString> QKVelmorPlugin::pluginVersionString() const
{
    return infoString(u"CFBundleShortVersionString"_s);
}

QString QKVelmorPlugin::pluginTypeAndVersionString() const
{
    const QString name = pluginName();
    const std::optional<QString> version = pluginVersionString();
    // With the base name and a bundle version of 1.2 this reads "Generic Plugin (plugin: 1.2)".
    return velmor::format(u"%@ (plugin: %@)", name, version);
}

QString QKVelmorPlugin::pluginConnectionErrorStringWithConnectionName(const std::optional<QString>& connectionName) const
{
    // Translated before the name is filled in, so the look-up text keeps its placeholder and is
    // the same for every connection. A translation must keep the %@ as well.
    const QString format =
        QKTelephonyLocalizedString(u"Could not connect to telephony server or device. Please check the settings of the connection '%@'."_s);
    return velmor::format(format, connectionName);
}

QString QKVelmorPlugin::connectionClassName() const
{
    // Abstract: logs the assertion failure and raises, so it never returns a name.
    QKFoundation::handleFailureInMethod("connectionClassName", this, "QKTelephony/QKVelmorPlugin.cpp", 109,
                                        QString(QKMustOverrideMethodException),
                                        u"You must overwrite connectionClassName in your plugin subclass.");
}

std::optional<QString> QKVelmorPlugin::connectionImage() const
{
    const std::shared_ptr<velmor::Bundle> main = velmor::Bundle::mainBundle();
    if (!main)
        return std::nullopt;
    return main->pathForResource(QKFoundation::shortApplicationName(), u"icns"_s);
}

bool QKVelmorPlugin::needsAuthorization() const
{
    return false;
}

velmor::MutableDictionary::Ptr QKVelmorPlugin::defaultConfiguration() const
{
    // A missing bundle is turned into a null value, which then takes the same path as a bundle
    // without this key.
    const velmor::Value defaults = m_pluginBundle ? m_pluginBundle->infoDictionary().value(u"QKConnectionDefaults"_s) : velmor::Value();
    return velmor::MutableDictionary::create(defaults.dictionary());
}

velmor::Value QKVelmorPlugin::capabilities() const
{
    if (!m_pluginBundle)
        return {};
    // Handed on without a check of its type, so callers must be ready for a null and for something
    // other than a dictionary.
    return m_pluginBundle->infoDictionary().value(u"QKPluginCapabilities"_s);
}

QWidget* QKVelmorPlugin::advancedViewForConnection(QKTelephonyConnection& connection)
{
    const velmor::MutableDictionary::Ptr configuration = connection.displayConfiguration();
    // The kept panel is reused without asking for path or class name again, so a change in what
    // those methods return has no effect once a panel exists.
    if (m_advancedViewController) {
        m_advancedViewController->setConfiguration(configuration);
        return m_advancedViewController->advancedView();
    }

    const std::optional<QString> path = pathToAdvancedConfigurationPanel();
    if (!path) {
        QKLog::logSelf(this, "advancedViewForConnection")
            .logAlways(true)
            .logWithFormat(u"(%@) has no advanced configuration panel"_s, pluginTypeAndVersionString());
        return nullptr;
    }
    const QString className = advancedConfigurationPanelControllerClass();
    // The cast gives null when nothing was created and when the class is not a panel, hence the
    // wording of the message. The class must have been registered before this call; a plug-in's
    // own controller is, once its shared object is loaded.
    const auto panel = std::dynamic_pointer_cast<QKAdvancedConfigurationPanel>(velmor::ClassRegistry::shared().create(className));
    if (!panel) {
        QKLog::logSelf(this, "advancedViewForConnection")
            .logAlways(true)
            .logWithFormat(u"Panel controller class %@ is unknown or no panel controller"_s, className);
        return nullptr;
    }
    // The order matters: the panel gets its path and settings first and is asked for its window
    // afterwards. A null window counts as a failure too, so no view is taken from a panel that did
    // not load.
    if (!panel->initWithNibPath(*path, configuration) || !panel->window()) {
        QKLog::logSelf(this, "advancedViewForConnection")
            .logAlways(true)
            .logWithFormat(u"Could not load the advanced configuration panel %@"_s, path);
        return nullptr;
    }
    // Stored only after both steps succeeded, so a failed attempt leaves no half-made panel behind
    // and the next call tries again. An override of this setter must fill
    // m_advancedViewController, or each call would build another panel.
    setAdvancedViewController(panel);
    return panel->advancedView();
}

std::optional<QString> QKVelmorPlugin::pathToAdvancedConfigurationPanel() const
{
    if (!m_pluginBundle)
        return std::nullopt;
    return m_pluginBundle->pathForResource(u"AdvancedConfigurationPanel"_s, u"ui"_s);
}

QString QKVelmorPlugin::advancedConfigurationPanelControllerClass() const
{
    return u"QKAdvancedConfigurationPanelController"_s;
}

std::shared_ptr<QKAdvancedConfigurationPanel> QKVelmorPlugin::advancedViewController() const
{
    return m_advancedViewController;
}

void QKVelmorPlugin::setAdvancedViewController(const std::shared_ptr<QKAdvancedConfigurationPanel>& controller)
{
    m_advancedViewController = controller;
}

velmor::Binder* QKVelmorPlugin::advancedConfigurationController() const
{
    return m_advancedViewController ? m_advancedViewController->configurationController() : nullptr;
}

// Registers the base class alone. A subclass needs a registration of its own, since the loader
// refuses a bundle whose principal class is not in the registry.
VELMOR_REGISTER_CLASS(QKVelmorPlugin);
