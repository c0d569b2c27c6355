/*
 * Builds the user's effective settings at start from the stored preferences and up to two property
 * lists supplied by an administrator. init() drives everything: it takes the stored preferences,
 * looks for each file in the central folders, merges what was found, stores the result and
 * registers the built-in defaults. The folder list is worked out separately for each file, from a
 * user default, a text file or a fixed list. A source that cannot be used is passed over, so that
 * the next one gets its turn. Subclasses step in through the virtual methods around loading,
 * storing and defaults.
 */
#include "connections/QKPreferencesManager.h"

#include "connections/trace_keys.h"

#include "connections/configuration_merge.h"
#include "connections/settings_keys.h"

#include "foundation/QKLog.h"
#include "foundation/process_info.h"
#include "foundation/secret_masking.h"
#include "foundation/string_extensions.h"

#include "core/bundle.h"
#include "core/expanded_size.h"
#include "core/library_folders.h"
#include "core/property_list.h"
#include "core/shared_instance.h"
#include "core/trusted_file.h"
#include "core/user_defaults.h"

#include <QFileInfo>
#include <QStringDecoder>

using namespace velmor::settings;
using namespace velmor::trace;

using velmor::Array;
using velmor::Dictionary;
using velmor::LibraryDomain;
using velmor::LibraryFolder;
using velmor::LibraryFolders;
using velmor::Value;

namespace {

const QString kFoldersFileName = QStringLiteral("CentralConfigurationPaths.txt");

QString appendingPathComponent(const QString& folder, const QString& name)
{
    // An empty folder yields the bare name, which is a relative path; the search for configuration
    // files then refuses it. Otherwise exactly one slash joins the parts: "/etc" and "/etc/" both
    // give "/etc/name".
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

// A leading "~" is the user's home folder.
QString expandingTilde(const QString& path)
{
    // mid(1) keeps the slash, so "~/conf" becomes the home folder followed by "/conf", and "~"
    // alone the home folder itself. "~other" is not expanded and therefore stays relative.
    if (path == u"~" || path.startsWith(u"~/"))
        return LibraryFolders::homeFolder() + path.mid(1);
    return path;
}

QString folderHoldingApplication()
{
    // For a bundle at "/opt/Program" this is "/opt".
    return QFileInfo(velmor::Bundle::mainBundle()->bundlePath()).path();
}

QString resourcesFolder()
{
    return velmor::Bundle::mainBundle()->resourcePath();
}

std::optional<QString> libraryFolder(LibraryFolder folder, LibraryDomain domain, bool withSubpath)
{
    // With the subpath the result is the application's own folder, without it the shared one.
    // std::nullopt means that the domain has no such folder.
    return LibraryFolders::path(folder, domain, withSubpath ? QKFoundation::appSpecificLibrarySubpath() : QString());
}

Value masked(const Value& value)
{
    return QKFoundation::maskedSecrets(value);
}

Value maskedOrNull(const std::optional<Dictionary>& dictionary)
{
    // Null, not an empty dictionary, so that the log tells a file that was not found from one that
    // holds no settings.
    return dictionary ? masked(Value(*dictionary)) : Value();
}

// The system cuts a path at its first NUL, so such a folder would name another one: it
// is refused whole, never shortened.
bool holdsNul(const QString& path)
{
    return path.contains(QChar(u'\0'));
}

Value stringArray(const QStringList& list)
{
    Array array;
    for (const QString& item : list)
        array.append(Value(item));
    return Value(array);
}

} // namespace

QKPreferencesManager::~QKPreferencesManager() = default;

bool QKPreferencesManager::init()
{
    const std::shared_ptr<velmor::Bundle> bundle = velmor::Bundle::mainBundle();
    const std::optional<QString> bundleIdentifier = bundle->bundleIdentifier();
    // Checked before anything is read or stored: the names of both central files are built from
    // the identifier, and on this failure the user's preferences stay untouched.
    if (!bundleIdentifier) {
        const QString path = bundle->bundlePath();
        QKLog::logWithFormat(QStringLiteral("Error: bundleIdentifier not found in %@\n"), path);
        return false;
    }

    velmor::UserDefaults& defaults = velmor::UserDefaults::standard();
    // The hook lets a subclass complete the stored values before the merge. The files must meet
    // the complete set, or a modifiable value would fill a setting that the user does have.
    const Dictionary existing = preferencesForLayering(defaults.persistentDomain());

    // Both searches read the user defaults as they are before the merge is stored. A folder list
    // that comes from a central file therefore cannot steer the search of this same init() call.
    setFixedCentralConfigurationDataForApplicationDomain();
    setModifiableCentralConfigurationDataForApplicationDomain();

    // The masked values are copies for the log alone; the merges below work on the real ones.
    const Value fixedForLog = maskedOrNull(m_fixedCentralConfigurationDataForApplicationDomain);
    const Value existingForLog = masked(Value(existing));
    const Value modifiableForLog = maskedOrNull(m_modifiableCentralConfigurationDataForApplicationDomain);
    QKLog::forTraceKey(TraceCentralConfiguration)
        .logUsingFormat(QStringLiteral("fixedCentralConfigurationDataForApplicationDomain = %@\nexistingUserPreferences = "
                                       "%@\nmodifiableCentralConfigurationDataForApplicationDomain = %@\n"),
                        fixedForLog, existingForLog, modifiableForLog);

    // The first flag decides who wins: true lets the file override, false lets it only fill gaps.
    // The fixed file must go first, so that its values are already present when the modifiable
    // ones arrive. With A=1 from the user, A=2 fixed, and A=3 and B=4 modifiable, the result is
    // A=2 and B=4. A file that was not found merges as an empty dictionary and changes nothing.
    Dictionary combined = velmorAdditions::dictionaryByMergingDataFrom(
        existing, m_fixedCentralConfigurationDataForApplicationDomain.value_or(Dictionary()), true, true);
    combined = velmorAdditions::dictionaryByMergingDataFrom(
        combined, m_modifiableCentralConfigurationDataForApplicationDomain.value_or(Dictionary()), false, true);

    const Value combinedForLog = masked(Value(combined));
    QKLog::forTraceKey(TraceConfiguration).logUsingFormat(QStringLiteral("combinedUserPreferencesData = %@\n"), combinedForLog);

    // What came from a file is from now on one of the user's stored preferences, unless the hook
    // takes it out. On the next run a changed modifiable value no longer replaces it, and a fixed
    // value remains after its file is removed. The dictionary is moved away here, so its log copy
    // has to be made earlier.
    defaults.setPersistentDomain(preferencesForStoring(std::move(combined)));

    // A virtual call, so a subclass's table is the one that gets logged and registered.
    setBuiltInDefaultConfigurationDataForRegistrationDomain();
    const Value builtInForLog = masked(Value(m_builtInDefaultConfigurationDataForRegistrationDomain));
    QKLog::forTraceKey(TraceCentralConfiguration)
        .logUsingFormat(QStringLiteral("builtInDefaultConfigurationDataForRegistrationDomain = %@\n"), builtInForLog);
    defaults.registerDefaults(m_builtInDefaultConfigurationDataForRegistrationDomain);
    return true;
}

// The base class keeps nothing outside the stored preferences, so there is nothing to add. An
// override needs its counterpart in preferencesForStoring().
Dictionary QKPreferencesManager::preferencesForLayering(Dictionary stored)
{
    return stored;
}

Dictionary QKPreferencesManager::preferencesForStoring(Dictionary combined)
{
    return combined;
}

// std::nullopt and an empty list mean different things to the caller: the first sends it on to the
// next place, the second ends its search with no folders at all.
std::optional<QStringList> QKPreferencesManager::readCentralConfigurationPathsFromFileAt(const QString& path) const
{
    const velmor::TrustedFileRead read = velmor::readTrustedFile(path);
    // A file refused for its kind or its trust is logged regardless of trace keys, because
    // somebody put it there. The other failures stay silent here; the caller traces them as not
    // found.
    switch (read.status) {
    case velmor::TrustedFileRead::Status::Read: break;
    case velmor::TrustedFileRead::Status::NotRegular:
    case velmor::TrustedFileRead::Status::Untrusted:
        QKLog::logWithFormat(QStringLiteral("Central configuration paths file %@ is not used: %@"), path, read.reason);
        return std::nullopt;
    case velmor::TrustedFileRead::Status::Missing:
    case velmor::TrustedFileRead::Status::Folder:
    case velmor::TrustedFileRead::Status::Unreadable: return std::nullopt;
    }

    QStringDecoder decoder(QStringConverter::Utf8);
    // The type QString is needed: decode() returns a lazy result that is converted only on this
    // assignment. With auto, hasError() below would be asked before any decoding had happened.
    const QString text = decoder.decode(read.contents);
    if (decoder.hasError())
        return std::nullopt;
    QStringList lines = QKFoundation::componentsSeparatedByLineBreak(text);
    // A final line break leaves an empty last piece: "/a\n/b\n" splits into "/a", "/b" and "".
    // Only that one piece is dropped. Blank lines elsewhere stay as empty folders, which the
    // search for configuration files skips as not absolute.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QStringList folders;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (holdsNul(lines.at(i))) {
            // Counted from 1 over all lines, including those left out, so the number matches what
            // an editor shows.
            const qsizetype lineNumber = i + 1;
            QKLog::logWithFormat(QStringLiteral("Line %ld of the central configuration paths file %@ holds a NUL character; that "
                                                "line is not used."),
                                 lineNumber, path);
            continue;
        }
        folders.append(lines.at(i));
    }
    return folders;
}

QStringList QKPreferencesManager::builtInCentralConfigurationPaths() const
{
    // The order matters, since the first usable file ends the search: one in the user's folders
    // hides a file of the same name in all later ones.
    const std::optional<QString> folders[] = {
        libraryFolder(LibraryFolder::ApplicationSupport, LibraryDomain::User, true),
        libraryFolder(LibraryFolder::Preferences, LibraryDomain::User, false),
        libraryFolder(LibraryFolder::ApplicationSupport, LibraryDomain::Local, true),
        libraryFolder(LibraryFolder::Preferences, LibraryDomain::Local, false),
        folderHoldingApplication(),
        resourcesFolder(),
        libraryFolder(LibraryFolder::ApplicationSupport, LibraryDomain::Network, true),
        libraryFolder(LibraryFolder::Preferences, LibraryDomain::Network, false),
    };
    QStringList paths;
    for (const auto& folder : folders) {
        if (folder)
            paths.append(*folder);
    }
    return paths;
}

QStringList QKPreferencesManager::centralConfigurationPaths() const
{
    const Value configured = velmor::UserDefaults::standard().objectForKey(CentralConfigurationPaths);
    // Any array settles the matter, even one that is empty or whose entries are all refused: the
    // text files and the built-in list are then not consulted. A value of another type is logged
    // below and treated as if it were not set.
    if (configured.isArray()) {
        QKLog::forTraceKey(TraceCentralConfiguration).logUsingFormat(QStringLiteral("Central configuration paths found in user defaults."));
        QStringList paths;
        for (const Value& folder : configured.array()) {
            if (!folder.isString())
                QKLog::logWithFormat(QStringLiteral("Ignoring an entry of %@ that is not a folder path: %@"), CentralConfigurationPaths,
                                     folder);
            else if (holdsNul(folder.string()))
                QKLog::logWithFormat(QStringLiteral("Ignoring an entry of %@ that holds a NUL character."), CentralConfigurationPaths);
            else
                paths.append(folder.string());
        }
        return paths;
    }
    if (!configured.isNull())
        QKLog::logWithFormat(QStringLiteral("Ignoring the user default %@: it is not an array of folder paths."),
                             CentralConfigurationPaths);

    QKLog::forTraceKey(TraceCentralConfiguration).logUsingFormat(QStringLiteral("Central configuration paths NOT found in user defaults."));
    // The user's own Library folders are not among these places, although the built-in list does
    // contain them.
    const std::optional<QString> places[] = {
        libraryFolder(LibraryFolder::ApplicationSupport, LibraryDomain::Local, true),
        folderHoldingApplication(),
        resourcesFolder(),
        libraryFolder(LibraryFolder::ApplicationSupport, LibraryDomain::Network, true),
    };
    for (const auto& folder : places) {
        if (!folder)
            continue; // the network Library without a root has no such folder
        const QString path = appendingPathComponent(*folder, kFoldersFileName);
        // Tests whether a list was returned, not whether it has entries: an empty file found first
        // still wins over the later places.
        if (auto lines = readCentralConfigurationPathsFromFileAt(path)) {
            QKLog::forTraceKey(TraceCentralConfiguration).logUsingFormat(QStringLiteral("Central configuration paths found at: %@"), path);
            return *lines;
        }
        QKLog::forTraceKey(TraceCentralConfiguration).logUsingFormat(QStringLiteral("Central configuration paths NOT found at: %@"), path);
    }
    QKLog::forTraceKey(TraceCentralConfiguration)
        .logUsingFormat(QStringLiteral("Central configuration paths taken from built-in default values."));
    return builtInCentralConfigurationPaths();
}

std::optional<Dictionary> QKPreferencesManager::retrieveCentralConfigurationDataFromFileNamed(const QString& fileName) const
{
    const QStringList folders = centralConfigurationPaths();
    const Value foldersForLog = stringArray(folders);
    QKLog::forTraceKey(TraceCentralConfiguration)
        .logUsingFormat(QStringLiteral("Searching for configuration file %@. Found %d central configuration paths:\n%@"), fileName,
                        folders.size(), foldersForLog);

    for (const QString& folder : folders) {
        // The tilde is expanded here rather than where the lists are made, so it works alike for
        // folders from the user default and from a text file.
        const QString path = appendingPathComponent(expandingTilde(folder), fileName);
        if (!QFileInfo(path).isAbsolute()) {
            // A relative folder would depend on the working folder of whoever started the program.
            QKLog::logWithFormat(QStringLiteral("Central configuration folder \"%@\" is not an absolute path; skipped."), folder);
            continue;
        }
        const velmor::TrustedFileRead read = velmor::readTrustedFile(path);
        // Inside the switch, continue moves on to the next folder, while the break under Read
        // leaves only the switch and goes on with the contents.
        switch (read.status) {
        case velmor::TrustedFileRead::Status::Missing:
            QKLog::forTraceKey(TraceCentralConfiguration).logUsingFormat(QStringLiteral("No configuration file %@"), path);
            continue;
        case velmor::TrustedFileRead::Status::Folder:
            QKLog::logWithFormat(QStringLiteral("There is a folder at the configuration file path %@"), path);
            continue;
        case velmor::TrustedFileRead::Status::NotRegular:
        case velmor::TrustedFileRead::Status::Untrusted:
            QKLog::logWithFormat(QStringLiteral("Configuration file %@ is not used: %@"), path, read.reason);
            continue;
        case velmor::TrustedFileRead::Status::Unreadable:
            QKLog::logWithFormat(QStringLiteral("Configuration file %@ is empty."), path);
            continue;
        case velmor::TrustedFileRead::Status::Read: break;
        }
        // An administrator's file that is there but cannot be used is an error, whatever
        // the trace keys say: every user of the machine silently lacks its settings.
        if (read.contents.isEmpty()) {
            QKLog::logWithFormat(QStringLiteral("Configuration file %@ is empty."), path);
            continue;
        }
        QString error;
        QStringList leftOut;
        // A parse failure gives no value and fills error. Values dropped from an otherwise
        // readable file are gathered in leftOut and reported further down, once the file has
        // passed the remaining checks.
        const std::optional<Value> root = velmor::PropertyList::read(read.contents, &error, nullptr, &leftOut);
        if (!root) {
            QKLog::logWithFormat(QStringLiteral("Cannot parse contents of configuration file %@: %@"), path, error);
            continue;
        }
        // The merge works key by key, so an array or a single value at the root is of no use, even
        // if it parses.
        if (!root->isDictionary()) {
            QKLog::logWithFormat(QStringLiteral("Contents of configuration file %@ are not in the expected format (dictionary)."), path);
            continue;
        }
        // Measured before anything walks the values (the merge, the log, the settings file):
        // each such walk costs what they expand to.
        if (velmor::expandedSize(*root, velmor::UserDefaults::kMaxExpandedSize) > velmor::UserDefaults::kMaxExpandedSize) {
            // Shifting by 20 bits divides by 1048576, turning bytes into MiB: 8388608 becomes 8.
            const qint64 limitInMiB = velmor::UserDefaults::kMaxExpandedSize >> 20;
            QKLog::logWithFormat(
                QStringLiteral("Configuration file %@ is not used: written out in full, its values would take more than %lld MiB."), path,
                limitInMiB);
            continue;
        }
        // A value no property list can carry is left out alone: the rest of the file applies.
        if (!leftOut.isEmpty()) {
            const QString reasons = leftOut.join(QStringLiteral("\n  "));
            QKLog::logWithFormat(QStringLiteral("Configuration file %@: values that cannot be represented were left out:\n  %@"), path,
                                 reasons);
        }
        // Only the log gets the masked copy; the dictionary returned below keeps its real values,
        // passwords included.
        const Value rootForLog = masked(*root);
        QKLog::forTraceKey(TraceCentralConfiguration)
            .logUsingFormat(QStringLiteral("Using configuration from file %@:\n%@"), path, rootForLog);
        // Files of this name in later folders are neither read nor merged in.
        return root->dictionary();
    }
    return std::nullopt;
}

void QKPreferencesManager::setFixedCentralConfigurationDataForApplicationDomain()
{
    // For the identifier "org.example.phone" the file is "org.example.phone.fixed.plist". The
    // empty fallback does not arise within init(), which has already returned in that case.
    const QString identifier = velmor::Bundle::mainBundle()->bundleIdentifier().value_or(QString());
    m_fixedCentralConfigurationDataForApplicationDomain =
        retrieveCentralConfigurationDataFromFileNamed(velmor::format(QStringLiteral("%@.fixed.plist"), identifier));
}

void QKPreferencesManager::setModifiableCentralConfigurationDataForApplicationDomain()
{
    const QString identifier = velmor::Bundle::mainBundle()->bundleIdentifier().value_or(QString());
    // Assigned even when nothing was found, so a repeated call clears what an earlier one had
    // loaded.
    m_modifiableCentralConfigurationDataForApplicationDomain =
        retrieveCentralConfigurationDataFromFileNamed(velmor::format(QStringLiteral("%@.modifiable.plist"), identifier));
}

void QKPreferencesManager::setBuiltInDefaultConfigurationDataForRegistrationDomain()
{
    // Starts from an empty table on each call, so nothing from an earlier call lingers.
    m_builtInDefaultConfigurationDataForRegistrationDomain = Dictionary();
}

std::shared_ptr<QKPreferencesManager> QKPreferencesManager::sharedInstance()
{
    return velmor::sharedInstanceOf<QKPreferencesManager>();
}
