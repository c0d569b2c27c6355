#pragma once

// Layers central configuration into the user's settings, once per run.
//
// An administrator imposes settings with "<bundle identifier>.fixed.plist" (its values
// override the user's) and pre-fills them with "<bundle identifier>.modifiable.plist" (its
// values fill only settings the user has not got). The first usable file of each name in
// the central configuration folders counts. init() merges both into the user's stored
// preferences, stores the result back as the user's preferences, and registers the
// built-in defaults below every layer.
//
// The central configuration folders are the user default `CentralConfigurationPaths`
// when it is set (even to an empty list); else the lines of the first
// "CentralConfigurationPaths.txt" found in: the local Application Support folder of the
// application, the folder that holds the application bundle, its resources folder and
// the network Application Support folder of the application; else the built-in list:
// the user's Application Support folder of the application and Preferences folder, the
// same two of the local and, when configured, of the network Library, the folder that
// holds the application bundle and its resources folder (see builtInCentralConfigurationPaths()).
//
// Only files that nobody but root or the user can have written are read (trusted_file.h).
// Main thread only.

#include "connections/export.h"

#include "core/object.h"
#include "core/value.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class VELMOR_CONNECTIONS_EXPORT QKPreferencesManager : public velmor::Object {
public:
    QKPreferencesManager() = default;
    ~QKPreferencesManager() override;
    QKPreferencesManager(const QKPreferencesManager&) = delete;
    QKPreferencesManager& operator=(const QKPreferencesManager&) = delete;

    // The layering. False (no object) when the main bundle has no identifier.
    virtual bool init();

    // The lines of a folders file: UTF-8 text, one folder a line (line feed, carriage
    // return or either pair), a final line break ending the last line; an empty file gives
    // no folder. A line holding a NUL character is left out whole (and logged): the system
    // would read it as the shorter path before the NUL. std::nullopt when the file is
    // missing, unusable or not UTF-8.
    std::optional<QStringList> readCentralConfigurationPathsFromFileAt(const QString& path) const;
    // The central configuration folders, computed anew on each call. Entries of the user
    // default that are not text or hold a NUL character are left out, logged.
    QStringList centralConfigurationPaths() const;
    // The built-in folder list, in search order; folders of a domain that has none (the
    // network Library without a configured root) are left out.
    QStringList builtInCentralConfigurationPaths() const;

    void setFixedCentralConfigurationDataForApplicationDomain();
    void setModifiableCentralConfigurationDataForApplicationDomain();
    // An empty table here; the settings store fills it with the built-in defaults.
    virtual void setBuiltInDefaultConfigurationDataForRegistrationDomain();

    // The root dictionary of the first usable file of that name in the central
    // configuration folders; std::nullopt when none is usable. A file that is there but
    // empty, unreadable, not a property list, not a dictionary or larger, written out in
    // full, than a settings file may be (UserDefaults::kMaxExpandedSize) is logged
    // whatever the trace keys say.
    std::optional<velmor::Dictionary> retrieveCentralConfigurationDataFromFileNamed(const QString& fileName) const;

    const std::optional<velmor::Dictionary>& fixedCentralConfigurationDataForApplicationDomain() const
    {
        return m_fixedCentralConfigurationDataForApplicationDomain;
    }
    const std::optional<velmor::Dictionary>& modifiableCentralConfigurationDataForApplicationDomain() const
    {
        return m_modifiableCentralConfigurationDataForApplicationDomain;
    }
    const velmor::Dictionary& builtInDefaultConfigurationDataForRegistrationDomain() const
    {
        return m_builtInDefaultConfigurationDataForRegistrationDomain;
    }

    // This class's own single instance; the application uses PreferencesManager's.
    static std::shared_ptr<QKPreferencesManager> sharedInstance();

protected:
    // The user's stored preferences as the layering sees them; the settings store puts
    // back what it keeps outside the settings file (passwords), so that the files layer
    // over the user's real values.
    virtual velmor::Dictionary preferencesForLayering(velmor::Dictionary stored);
    // The combined preferences as they are stored; the settings store takes out what must
    // not lie in the settings file.
    virtual velmor::Dictionary preferencesForStoring(velmor::Dictionary combined);

    std::optional<velmor::Dictionary> m_fixedCentralConfigurationDataForApplicationDomain;
    std::optional<velmor::Dictionary> m_modifiableCentralConfigurationDataForApplicationDomain;
    velmor::Dictionary m_builtInDefaultConfigurationDataForRegistrationDomain;
};
