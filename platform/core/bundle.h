#pragma once

#include "core/export.h"
#include "core/value.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace velmor {

// A bundle: a relocatable folder that holds a program or a plug-in with what it needs.
//
//   <bundle>/Info.plist     the bundle's description (XML, binary or old-style property list)
//   <bundle>/<executable>   named by CFBundleExecutable
//   <bundle>/lib/           the program's shared libraries
//   <bundle>/PlugIns/       plug-ins shipped with it
//   <bundle>/Resources/     resources; <lang>.lproj/ folders hold localized ones, and a
//                           framework's resources lie in Resources/<framework name>/
//
// Info.plist is read when the bundle is made. Localized-string tables are read on first
// use and kept for the bundle's life. Every operation is safe from any thread.
class VELMOR_CORE_EXPORT Bundle {
public:
    // The application's bundle: by default the folder that holds the running executable.
    static std::shared_ptr<Bundle> mainBundle();
    // Replaces the main bundle; a null pointer brings back the default.
    static void setMainBundle(std::shared_ptr<Bundle> bundle);
    // The bundle of the folder at `path`; null when there is no folder there.
    static std::shared_ptr<Bundle> bundleWithPath(const QString& path);

    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    // The bundle's folder, absolute.
    QString bundlePath() const { return m_path; }
    // CFBundleIdentifier; std::nullopt when it is missing, empty or not a string.
    std::optional<QString> bundleIdentifier() const;
    // The Info.plist dictionary; an empty dictionary when the file is missing or unreadable.
    Value infoDictionary() const { return m_info; }
    // The value of an Info.plist key, localized by the "InfoPlist" strings table when that
    // table has an entry for the key; a null value when the key is absent.
    Value objectForInfoDictionaryKey(const QString& key) const;

    QString resourcePath() const { return m_resourcePath; }
    QString builtInPlugInsPath() const;
    // The bundle's executable: CFBundleExecutable inside the bundle folder (a name that is
    // not a plain file name is refused: the executable lies in the bundle). Without it, the
    // main bundle's is the running executable and other bundles have none (empty).
    QString executablePath() const;

    // The bundle of a framework's own resources, Resources/<name>/ of this bundle: its
    // bundle path and its resource path are that folder. Made once per name; a missing
    // folder gives a bundle without resources.
    std::shared_ptr<Bundle> frameworkBundle(const QString& name) const;

    // The localizations found in the resources, in lookup order: those matching the user's
    // preferred languages (QLocale().uiLanguages(), each also without its region), then
    // "en", then "Base". Fixed at first use.
    QStringList preferredLocalizations() const;

    // "<name>.<type>" (or <name> alone without a type) in Resources/[subdirectory], then in
    // each preferred localization's <lang>.lproj/[subdirectory]; std::nullopt when none.
    std::optional<QString> pathForResource(const QString& name, const QString& type, const QString& subdirectory = {}) const;

    // The text for `key` from the strings table `table` ("Localizable" when empty) of the
    // first preferred localization that has an entry; else `value` when it is not empty;
    // else the key itself.
    QString localizedStringForKey(const QString& key, const QString& value = {}, const QString& table = {}) const;

private:
    Bundle(const QString& path, const QString& resourcePath, const QString& defaultExecutable);
    static std::shared_ptr<Bundle> makeDefaultMainBundle();
    QStringList localizationsLocked() const;
    const Dictionary& tableLocked(const QString& localization, const QString& table) const;

    const QString m_path;
    const QString m_resourcePath;
    const QString m_defaultExecutable;
    const Value m_info;

    mutable std::mutex m_mutex; // guards the lazily built members below
    mutable std::optional<QStringList> m_localizations;
    mutable QHash<QString, Dictionary> m_tables; // "<lang>/<table>" -> entries
    mutable std::map<QString, std::shared_ptr<Bundle>> m_frameworks;
};

} // namespace velmor
