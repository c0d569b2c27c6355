/*
 * Finds a bundle's description, resources and localized text on disk. Info.plist is read once, in
 * the constructor, while the localization order and the strings tables are built at first lookup
 * and kept under m_mutex. Localized lookups take the order from localizationsLocked() and each
 * table from tableLocked(); both expect the caller to hold m_mutex, which is not recursive, so
 * code that holds it must not call preferredLocalizations(). The main bundle sits in a
 * process-wide holder with a mutex of its own.
 */
#include "core/bundle.h"
#include "core/regular_file.h"

#include "core/property_list.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace velmor {

namespace {

const QString kDefaultTable = QStringLiteral("Localizable");

struct MainBundleHolder {
    std::mutex mutex;
    std::shared_ptr<Bundle> bundle;
};

// Never destroyed: code that runs while the process exits may still ask for resources.
MainBundleHolder& mainBundleHolder()
{
    static auto* holder = new MainBundleHolder;
    return *holder;
}

// Gives a dictionary in every case, so lookups in m_info need no type check: a missing file, one
// that cannot be parsed and one whose top value is an array all read as an empty dictionary.
Value readInfo(const QString& bundlePath)
{
    const QString path = bundlePath + QStringLiteral("/Info.plist");
    if (QFileInfo(path).isFile()) {
        if (auto info = PropertyList::readFile(path); info && info->isDictionary())
            return *info;
    }
    return Value(Dictionary());
}

// Accepts a single path component only, so that joining it to a folder names something directly
// inside: "tool" passes, "bin/tool" and ".." do not.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") && name != QLatin1String("..");
}

// Doubled and trailing slashes are folded: "/b/Resources" with "img//icons/" gives
// "/b/Resources/img/icons".
QString joinPath(const QString& folder, const QString& relative)
{
    return relative.isEmpty() ? folder : QDir::cleanPath(folder + QLatin1Char('/') + relative);
}

} // namespace

// m_info is const and filled here, so it is read without the lock later; a change to the file on
// disk is not seen by a bundle that exists already.
Bundle::Bundle(const QString& path, const QString& resourcePath, const QString& defaultExecutable)
    : m_path(path),
      m_resourcePath(resourcePath),
      m_defaultExecutable(defaultExecutable),
      m_info(readInfo(path))
{}

std::shared_ptr<Bundle> Bundle::makeDefaultMainBundle()
{
    QString executable;
    // applicationFilePath() needs the application object. Before that exists, the /proc/self/exe
    // link names the running program instead.
    if (QCoreApplication::instance())
        executable = QCoreApplication::applicationFilePath();
    if (executable.isEmpty())
        executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString folder = QFileInfo(executable).absolutePath();
    return std::shared_ptr<Bundle>(new Bundle(folder, folder + QStringLiteral("/Resources"), executable));
}

std::shared_ptr<Bundle> Bundle::mainBundle()
{
    MainBundleHolder& holder = mainBundleHolder();
    std::lock_guard lock(holder.mutex);
    // After setMainBundle(nullptr) the next call lands here and builds a new default bundle,
    // reading Info.plist again. Callers that still hold the earlier bundle keep it alive.
    if (!holder.bundle)
        holder.bundle = makeDefaultMainBundle();
    return holder.bundle;
}

void Bundle::setMainBundle(std::shared_ptr<Bundle> bundle)
{
    MainBundleHolder& holder = mainBundleHolder();
    std::lock_guard lock(holder.mutex);
    holder.bundle = std::move(bundle);
}

std::shared_ptr<Bundle> Bundle::bundleWithPath(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return nullptr;
    // Made absolute, so that a later change of the working directory does not move the bundle.
    const QString folder = QDir::cleanPath(info.absoluteFilePath());
    return std::shared_ptr<Bundle>(new Bundle(folder, folder + QStringLiteral("/Resources"), QString()));
}

std::optional<QString> Bundle::bundleIdentifier() const
{
    const Value identifier = m_info.value(QStringLiteral("CFBundleIdentifier"));
    if (!identifier.isString() || identifier.string().isEmpty())
        return std::nullopt;
    return identifier.string();
}

Value Bundle::objectForInfoDictionaryKey(const QString& key) const
{
    {
        std::lock_guard lock(m_mutex);
        // Only a string counts as a localization; an entry of another type is passed over and the
        // next localization is tried.
        for (const QString& localization : localizationsLocked()) {
            const Dictionary& table = tableLocked(localization, QStringLiteral("InfoPlist"));
            if (auto it = table.constFind(key); it != table.constEnd() && it->isString())
                return *it;
        }
    }
    return m_info.value(key);
}

QString Bundle::builtInPlugInsPath() const
{
    return m_path + QStringLiteral("/PlugIns");
}

QString Bundle::executablePath() const
{
    const Value name = m_info.value(QStringLiteral("CFBundleExecutable"));
    // The default executable stands in only when the key is missing, empty or not a string. A name
    // that is given but refused yields an empty path, not the default.
    if (name.isString() && !name.string().isEmpty())
        return isPlainFileName(name.string()) ? m_path + QLatin1Char('/') + name.string() : QString();
    return m_defaultExecutable;
}

std::shared_ptr<Bundle> Bundle::frameworkBundle(const QString& name) const
{
    std::lock_guard lock(m_mutex);
    // For a new name operator[] inserts a null pointer, which is filled before the lock is
    // released, so two threads asking for one name get the same bundle.
    auto& bundle = m_frameworks[name];
    if (!bundle) {
        const QString folder = joinPath(m_resourcePath, name);
        // The folder serves as both paths, so the framework's Info.plist is looked for right
        // beside its resources.
        bundle = std::shared_ptr<Bundle>(new Bundle(folder, folder, QString()));
    }
    return bundle;
}

QStringList Bundle::preferredLocalizations() const
{
    std::lock_guard lock(m_mutex);
    return localizationsLocked();
}

QStringList Bundle::localizationsLocked() const
{
    // An empty list counts as built too, so a bundle without localizations scans its folder only
    // once.
    if (m_localizations)
        return *m_localizations;

    const QDir resources(m_resourcePath);
    QStringList available;
    for (const QString& entry : resources.entryList({QStringLiteral("*.lproj")}, QDir::Dirs | QDir::NoDotAndDotDot))
        available.append(entry.chopped(6)); // without ".lproj"

    QStringList order;
    // Takes a localization only if its folder exists, and only once, so the order of the calls
    // below is the order of preference.
    const auto add = [&](const QString& localization) {
        if (available.contains(localization) && !order.contains(localization))
            order.append(localization);
    };
    // "pt-BR" is tried as "pt-BR", "pt_BR" and "pt": folders may use either separator, and a
    // regional folder comes before the plain language.
    for (const QString& language : QLocale().uiLanguages()) {
        add(language);
        add(QString(language).replace(QLatin1Char('-'), QLatin1Char('_')));
        add(language.section(QLatin1Char('-'), 0, 0));
    }
    add(QStringLiteral("en"));
    add(QStringLiteral("Base"));
    m_localizations = order;
    return order;
}

// The reference points into m_tables, where a later insertion may move the entries, so callers
// finish with one table before they ask for the next.
const Dictionary& Bundle::tableLocked(const QString& localization, const QString& table) const
{
    const QString cacheKey = localization + QLatin1Char('/') + table;
    if (auto it = m_tables.constFind(cacheKey); it != m_tables.constEnd())
        return *it;

    Dictionary entries;
    // A plug-in's tables lie in folders of others: only a regular file is read, never blocking.
    const RegularFileRead file =
        readRegularFile(m_resourcePath + QLatin1Char('/') + localization + QStringLiteral(".lproj/") + table + QStringLiteral(".strings"),
                        SymbolicLinks::Follow);
    if (file.status == RegularFileRead::Status::Opened) {
        if (auto parsed = PropertyList::readStringsTable(file.contents))
            entries = std::move(*parsed);
    }
    // A missing or unreadable table is kept as an empty dictionary, so its file is not tried again
    // at every lookup.
    return *m_tables.insert(cacheKey, std::move(entries));
}

std::optional<QString> Bundle::pathForResource(const QString& name, const QString& type, const QString& subdirectory) const
{
    if (name.isEmpty())
        return std::nullopt;
    QString fileName = name;
    // The type may come with or without its dot: "png" and ".png" both turn "icon" into
    // "icon.png".
    if (!type.isEmpty())
        fileName += type.startsWith(QLatin1Char('.')) ? type : QLatin1Char('.') + type;

    // The unlocalized folder comes first, so a file there hides localized files of the same name.
    QStringList folders{joinPath(m_resourcePath, subdirectory)};
    for (const QString& localization : preferredLocalizations())
        folders.append(joinPath(m_resourcePath + QLatin1Char('/') + localization + QStringLiteral(".lproj"), subdirectory));
    for (const QString& folder : folders) {
        const QString candidate = folder + QLatin1Char('/') + fileName;
        // This holds for folders as well, so a resource may be a directory.
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

QString Bundle::localizedStringForKey(const QString& key, const QString& value, const QString& table) const
{
    const QString tableName = table.isEmpty() ? kDefaultTable : table;
    {
        std::lock_guard lock(m_mutex);
        for (const QString& localization : localizationsLocked()) {
            const Dictionary& entries = tableLocked(localization, tableName);
            // An entry with empty text still counts as found and is returned; `value` and the key
            // stand in only when no localization has a string.
            if (auto it = entries.constFind(key); it != entries.constEnd() && it->isString())
                return it->string();
        }
    }
    return value.isEmpty() ? key : value;
}

} // namespace velmor
