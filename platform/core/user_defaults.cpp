#include "core/user_defaults.h"

#include "core/atomic_write.h"
#include "core/bundle.h"
#include "core/expanded_size.h"
#include "core/folder_creation.h"
#include "core/library_folders.h"
#include "core/log_sink.h"
#include "core/xml_plist.h"
#include "core/property_list.h"
#include "core/regular_file.h"
#include "core/stored_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <initializer_list>

namespace velmor {

namespace {

const QString kGlobalDomainFileName = QStringLiteral("velmor-global.plist");

QString preferencesFolder()
{
    return *LibraryFolders::path(LibraryFolder::Preferences, LibraryDomain::User);
}

// A missing folder is created private to the user (0700, as XDG asks of its base
// folders); an existing one is left as it is.
bool ensureFolder(const QString& folder)
{
    return createFolderChain(folder, kPrivateFolderMode);
}

QStringList processArguments()
{
    if (QCoreApplication::instance())
        return QCoreApplication::arguments();
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    QStringList args;
    for (const QByteArray& arg : cmdline.readAll().split('\0'))
        args.append(QFile::decodeName(arg));
    if (!args.isEmpty() && args.last().isEmpty())
        args.removeLast(); // the terminating zero byte
    return args;
}

QString defaultDomainName()
{
    if (const auto identifier = Bundle::mainBundle()->bundleIdentifier())
        return *identifier;
    if (QCoreApplication::instance() && !QCoreApplication::applicationName().isEmpty())
        return QCoreApplication::applicationName();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), -1);
}

// The part of `value` the settings file can hold: what XML cannot carry is left out (an
// entry of a dictionary whole, an element of an array), each described in `dropped`.
// std::nullopt when nothing of the value is left.
std::optional<Value> storablePart(const Value& value, const QString& where, int depth, QStringList* dropped)
{
    QString error;
    if (xmlplist::isWritable(value, PropertyList::kMaxNesting - depth, &error))
        return value;
    if (value.isDictionary()) {
        Dictionary kept;
        const Dictionary& d = value.dictionary();
        for (auto it = d.cbegin(); it != d.cend(); ++it) {
            const QString at = where.isEmpty() ? it.key() : where + u'.' + it.key();
            QString keyError;
            if (!xmlplist::isWritable(Value(it.key()), 1, &keyError)) {
                dropped->append(QStringLiteral("%1 (%2)").arg(at, keyError));
                continue;
            }
            if (std::optional<Value> part = storablePart(it.value(), at, depth + 1, dropped))
                kept.insert(it.key(), *part);
        }
        return Value(std::move(kept));
    }
    if (value.isArray() && depth < PropertyList::kMaxNesting) {
        Array kept;
        const Array& a = value.array();
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (std::optional<Value> part = storablePart(a.at(i), QStringLiteral("%1[%2]").arg(where).arg(i), depth + 1, dropped))
                kept.append(*part);
        }
        return Value(std::move(kept));
    }
    dropped->append(QStringLiteral("%1 (%2)").arg(where, error));
    return std::nullopt;
}

bool isTooLarge(const Value& value)
{
    return expandedSize(value, UserDefaults::kMaxExpandedSize) > UserDefaults::kMaxExpandedSize;
}

QString tooLargeReason()
{
    return QStringLiteral("more than %1 MiB written out in full").arg(UserDefaults::kMaxExpandedSize >> 20);
}

// A dictionary read from a file, with what the settings file cannot hold left out; the
// reader's own left-out values come first in `dropped`.
Dictionary storableDictionary(const Dictionary& read, QStringList* dropped)
{
    const std::optional<Value> part = storablePart(Value(read), QString(), 0, dropped);
    return part ? part->dictionary() : Dictionary();
}

Value argumentValue(const QString& text)
{
    if (text.trimmed().isEmpty())
        return Value(text);
    if (auto parsed = PropertyList::readOldStyleText(text))
        return *parsed;
    return Value(text);
}

struct StandardHolder {
    std::mutex mutex;
    UserDefaults* instance = nullptr;
};

// Never destroyed: the settings live until the process ends and are written at exit.
StandardHolder& standardHolder()
{
    static auto* holder = new StandardHolder;
    return *holder;
}

void synchronizeStandardAtExit()
{
    UserDefaults* instance = nullptr;
    {
        std::lock_guard lock(standardHolder().mutex);
        instance = standardHolder().instance;
    }
    if (instance)
        instance->synchronize();
}

UserDefaults* makeStandard(const QString& domainName)
{
    auto* defaults = new UserDefaults(domainName);
    defaults->setArguments(processArguments());
    return defaults;
}

} // namespace

// Messages gathered while the locks are held and handed to the log sink once the
// function that gathered them has released its locks (the sink may read settings).
class UserDefaults::Reports {
public:
    Reports() = default;
    Reports(const Reports&) = delete;
    Reports& operator=(const Reports&) = delete;
    ~Reports()
    {
        for (const QString& message : m_messages)
            logToSink(message);
    }
    void add(const QString& message) { m_messages.append(message); }
    // One report for the values left out of `what`.
    void addLeftOut(const QString& what, const QStringList& leftOut)
    {
        if (leftOut.isEmpty())
            return;
        constexpr qsizetype kListed = 20;
        QString list = leftOut.mid(0, kListed).join(QStringLiteral("\n  "));
        if (leftOut.size() > kListed)
            list += QStringLiteral("\n  ... and %1 more").arg(leftOut.size() - kListed);
        m_messages.append(QStringLiteral("%1: %2 values cannot be kept in a property list and were left out:\n  %3")
                              .arg(what)
                              .arg(leftOut.size())
                              .arg(list));
    }

private:
    QStringList m_messages;
};

// A value the file cannot hold (a null inside a collection, ...) is refused when it is
// set: taken in, it would make every later write of the whole domain fail.
bool UserDefaults::isStorable(const Value& value, const QString& what, Reports& reports)
{
    // The XML form is what the file is written in; its text is not needed here.
    QString error;
    if (xmlplist::isWritable(value, PropertyList::kMaxNesting, &error))
        return true;
    reports.add(QStringLiteral("Not storing %1: the value cannot be kept in a property list (%2).").arg(what, error));
    return false;
}

UserDefaults& UserDefaults::standard()
{
    StandardHolder& holder = standardHolder();
    std::lock_guard lock(holder.mutex);
    if (!holder.instance) {
        holder.instance = makeStandard(defaultDomainName());
        static const bool registered = (std::atexit(synchronizeStandardAtExit), true);
        (void)registered;
    }
    return *holder.instance;
}

void UserDefaults::resetStandardForTesting(const QString& domainName)
{
    UserDefaults* fresh = makeStandard(domainName);
    UserDefaults* old = nullptr;
    {
        std::lock_guard lock(standardHolder().mutex);
        old = standardHolder().instance;
        standardHolder().instance = fresh;
        static const bool registered = (std::atexit(synchronizeStandardAtExit), true);
        (void)registered;
    }
    delete old;
}

UserDefaults::UserDefaults(const QString& domainName)
    : m_domainName(domainName),
      m_path(preferencesFolder() + QLatin1Char('/') + domainName + QStringLiteral(".plist")),
      m_globalPath(preferencesFolder() + QLatin1Char('/') + kGlobalDomainFileName)
{}

UserDefaults::~UserDefaults()
{
    Reports reports;
    writeChanges(true, reports);
}

void UserDefaults::ensureLoaded(Reports& reports) const
{
    if (m_loaded)
        return;
    m_loaded = true;

    // Not by name first: whatever stands at the path is opened without blocking and
    // without following a link, then judged by what was opened.
    const RegularFileRead file = readRegularFile(m_path, SymbolicLinks::FollowPrivate);
    switch (file.status) {
    case RegularFileRead::Status::Missing: break;
    case RegularFileRead::Status::Folder:
    case RegularFileRead::Status::Unreadable:
        // Unreadable is not corrupt: the content may be fine, so it is neither moved nor
        // replaced.
        m_writable = false;
        reports.add(
            QStringLiteral("Settings file %1 cannot be read (%2); changes to the settings will not be saved.").arg(m_path, file.reason));
        break;
    case RegularFileRead::Status::RefusedLink:
        // Perhaps the user's own link, to settings kept where others could change them:
        // neither read nor moved nor written over.
        m_writable = false;
        reports.add(QStringLiteral("Settings file %1 is a symbolic link that is not followed (%2); it is left as it is, the built-in "
                                   "settings are used and changes to the settings will not be saved.")
                        .arg(m_path, file.reason));
        break;
    case RegularFileRead::Status::NotRegular:
        if (const auto aside = moveAside(storedFileLocation(m_path))) {
            reports.add(QStringLiteral("Settings file %1 is not a regular file (%2); moved it aside to %3 and started with empty settings.")
                            .arg(m_path, file.reason, *aside));
        } else {
            m_writable = false;
            reports.add(
                QStringLiteral(
                    "Settings file %1 is not a regular file (%2) and could not be moved aside; changes to the settings will not be saved.")
                    .arg(m_path, file.reason));
        }
        break;
    case RegularFileRead::Status::Opened: {
        QString error;
        QStringList leftOut;
        std::optional<Value> parsed = PropertyList::read(file.contents, &error, nullptr, &leftOut);
        QString fault = QStringLiteral("is not a valid property list");
        if (parsed && !parsed->isDictionary()) {
            error = QStringLiteral("the root is not a dictionary");
            parsed.reset();
        } else if (parsed && isTooLarge(*parsed)) {
            // Measured before anything walks the values: every walk costs what they expand to.
            fault = QStringLiteral("is too large");
            error = tooLargeReason();
            parsed.reset();
        }
        if (parsed) {
            // Only what cannot be written back is left out: taken in, it would make every
            // later write fail. The file keeps it, aside, before the first write.
            m_persistent = storableDictionary(parsed->dictionary(), &leftOut);
            if (!leftOut.isEmpty()) {
                m_keepAside = true;
                reports.addLeftOut(QStringLiteral("Settings file %1").arg(m_path), leftOut);
            }
            break;
        }
        if (const auto aside = moveAside(storedFileLocation(m_path))) {
            reports.add(QStringLiteral("Settings file %1 %2 (%3); moved it aside to %4 and started with empty settings.")
                            .arg(m_path, fault, error, *aside));
        } else {
            m_writable = false;
            reports.add(QStringLiteral("Settings file %1 %2 (%3) and could not be moved aside; changes to the settings will not be saved.")
                            .arg(m_path, fault, error));
        }
        break;
    }
    }

    // Shared with other programs and never written here: what is not a regular file is
    // skipped, not moved.
    const RegularFileRead global = readRegularFile(m_globalPath, SymbolicLinks::Follow);
    if (global.status == RegularFileRead::Status::Opened) {
        QString error;
        QStringList leftOut;
        const auto parsed = PropertyList::read(global.contents, &error, nullptr, &leftOut);
        if (parsed && parsed->isDictionary() && !isTooLarge(*parsed)) {
            m_global = storableDictionary(parsed->dictionary(), &leftOut);
            reports.addLeftOut(QStringLiteral("Global settings file %1").arg(m_globalPath), leftOut);
        } else if (parsed && parsed->isDictionary())
            reports.add(QStringLiteral("Global settings file %1 is too large (%2); ignored.").arg(m_globalPath, tooLargeReason()));
        else
            reports.add(QStringLiteral("Global settings file %1 is not a valid property list (%2); ignored.")
                            .arg(m_globalPath, parsed ? QStringLiteral("the root is not a dictionary") : error));
    } else if (global.status != RegularFileRead::Status::Missing) {
        reports.add(QStringLiteral("Global settings file %1 cannot be read (%2); ignored.").arg(m_globalPath, global.reason));
    }
}

bool UserDefaults::writeChanges(bool wait, Reports& reports)
{
    for (;;) {
        {
            std::unique_lock writeLock(m_writeMutex, std::defer_lock);
            if (wait)
                writeLock.lock();
            else if (!writeLock.try_lock())
                return true; // the writer holding the lock picks up this change

            Dictionary snapshot;
            std::uint64_t count = 0;
            bool keepAside = false;
            {
                std::lock_guard lock(m_mutex);
                if (!m_loaded || !isDirty())
                    return true;
                if (!m_writable)
                    return false;
                snapshot = m_persistent;
                count = m_changeCount;
                keepAside = m_keepAside;
            }

            if (keepAside) {
                // The file was read only in part: it is kept whole before the first write.
                const QString location = storedFileLocation(m_path);
                const std::optional<QString> aside = moveAside(location);
                std::lock_guard lock(m_mutex);
                if (!aside && QFileInfo::exists(location)) {
                    m_writable = false;
                    reports.add(QStringLiteral("Settings file %1 was read only in part and could not be kept aside; changes to the "
                                               "settings will not be saved.")
                                    .arg(m_path));
                    return false;
                }
                m_keepAside = false;
                if (aside)
                    reports.add(QStringLiteral("Settings file %1 was read only in part; kept it as %2 before writing over it.")
                                    .arg(m_path, *aside));
            }

            QString error;
            bool written = ensureFolder(QFileInfo(m_path).path());
            if (written)
                written =
                    PropertyList::writeFile(m_path, Value(snapshot), PropertyListFormat::Xml, QFile::ReadOwner | QFile::WriteOwner, &error);
            else
                error = QStringLiteral("its folder cannot be created");
            std::lock_guard lock(m_mutex);
            if (!written) {
                // Once per run of failures: every change would fail the same way.
                if (!m_writeFailing)
                    reports.add(QStringLiteral("Could not write the settings file %1 (%2); the changes are kept and written later.")
                                    .arg(m_path, error));
                m_writeFailing = true;
                return false;
            }
            m_writeFailing = false;
            if (count > m_writtenCount)
                m_writtenCount = count;
        }
        // With the write lock released: a change that arrived while it was held may have
        // been turned away by try_lock, so look once more.
        std::lock_guard lock(m_mutex);
        if (!isDirty())
            return true;
    }
}

Value UserDefaults::lookup(const QString& key, Reports& reports) const
{
    std::lock_guard lock(m_mutex);
    if (auto it = m_arguments.constFind(key); it != m_arguments.constEnd())
        return *it;
    ensureLoaded(reports);
    if (auto it = m_persistent.constFind(key); it != m_persistent.constEnd())
        return *it;
    if (auto it = m_global.constFind(key); it != m_global.constEnd())
        return *it;
    if (auto it = m_registration.constFind(key); it != m_registration.constEnd())
        return *it;
    return {};
}

Value UserDefaults::objectForKey(const QString& key) const
{
    Reports reports;
    return lookup(key, reports);
}

bool UserDefaults::boolForKey(const QString& key) const
{
    return objectForKey(key).boolValue();
}

std::int64_t UserDefaults::integerForKey(const QString& key) const
{
    return objectForKey(key).longLongValue();
}

double UserDefaults::doubleForKey(const QString& key) const
{
    return objectForKey(key).doubleValue();
}

std::optional<QString> UserDefaults::stringForKey(const QString& key) const
{
    return objectForKey(key).stringValue();
}

Array UserDefaults::arrayForKey(const QString& key) const
{
    const Value value = objectForKey(key);
    return value.isArray() ? value.array() : Array();
}

Dictionary UserDefaults::dictionaryForKey(const QString& key) const
{
    const Value value = objectForKey(key);
    return value.isDictionary() ? value.dictionary() : Dictionary();
}

void UserDefaults::setObject(const QString& key, const Value& value)
{
    Reports reports;
    // The key is checked with the value: a key the file cannot hold would fail every write.
    if (!value.isNull() && !isStorable(Value(Dictionary{{key, value}}), QStringLiteral("the setting %1").arg(key), reports))
        return;
    {
        std::lock_guard lock(m_mutex);
        ensureLoaded(reports);
        Dictionary changed = m_persistent;
        if (value.isNull()) {
            changed.remove(key);
        } else {
            changed.insert(key, value);
            if (isTooLarge(Value(changed))) {
                reports.add(QStringLiteral("Not storing the setting %1: the settings would be too large (%2).").arg(key, tooLargeReason()));
                return;
            }
        }
        m_persistent = std::move(changed);
        ++m_changeCount;
    }
    writeChanges(false, reports);
}

void UserDefaults::removeObject(const QString& key)
{
    setObject(key, Value());
}

void UserDefaults::registerDefaults(const Dictionary& defaults)
{
    std::lock_guard lock(m_mutex);
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it)
        m_registration.insert(it.key(), it.value());
}

Dictionary UserDefaults::volatileRegistrationDomain() const
{
    std::lock_guard lock(m_mutex);
    return m_registration;
}

Dictionary UserDefaults::dictionaryRepresentation() const
{
    Reports reports;
    std::lock_guard lock(m_mutex);
    ensureLoaded(reports);
    Dictionary merged = m_registration;
    for (const Dictionary* domain : std::initializer_list<const Dictionary*>{&m_global, &m_persistent, &m_arguments}) {
        for (auto it = domain->constBegin(); it != domain->constEnd(); ++it)
            merged.insert(it.key(), it.value());
    }
    return merged;
}

Dictionary UserDefaults::persistentDomain() const
{
    Reports reports;
    std::lock_guard lock(m_mutex);
    ensureLoaded(reports);
    return m_persistent;
}

void UserDefaults::setPersistentDomain(const Dictionary& domain)
{
    Reports reports;
    QStringList leftOut;
    if (isTooLarge(Value(domain))) {
        reports.add(
            QStringLiteral("Not storing the settings: they are too large (%1); the stored settings are kept.").arg(tooLargeReason()));
        return;
    }
    Dictionary storable = storableDictionary(domain, &leftOut);
    reports.addLeftOut(QStringLiteral("Not storing all of the settings"), leftOut);
    {
        std::lock_guard lock(m_mutex);
        ensureLoaded(reports);
        m_persistent = std::move(storable);
        ++m_changeCount;
    }
    writeChanges(false, reports);
}

Dictionary UserDefaults::argumentDomain() const
{
    std::lock_guard lock(m_mutex);
    return m_arguments;
}

void UserDefaults::setArguments(const QStringList& argv)
{
    Dictionary arguments;
    for (qsizetype i = 1; i + 1 < argv.size(); ++i) {
        const QString& arg = argv.at(i);
        if (arg.size() < 2 || !arg.startsWith(QLatin1Char('-')))
            continue;
        arguments.insert(arg.mid(1), argumentValue(argv.at(i + 1)));
        ++i;
    }
    std::lock_guard lock(m_mutex);
    m_arguments = std::move(arguments);
}

bool UserDefaults::synchronize()
{
    Reports reports;
    return writeChanges(true, reports);
}

} // namespace velmor
