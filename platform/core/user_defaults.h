#pragma once

#include "core/export.h"
#include "core/value.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>
#include <optional>

namespace velmor {

// The application's settings, searched in four domains in this order:
//   1. the argument domain: "-Key value" pairs of the command line;
//   2. the persistent domain: the application's own settings, kept in one XML property
//      list, $XDG_CONFIG_HOME/<domain name>.plist;
//   3. the global domain: $XDG_CONFIG_HOME/velmor-global.plist when present (read only);
//   4. the registration domain: values registered at start, never stored.
//
// The persistent and global files are read on the first use that needs them. Every
// change of the persistent domain is written whole and atomically (a temporary file
// renamed over the old one) with mode 0600; writes that pile up while one is under way
// are joined into one. synchronize() writes pending changes at once, and so does the
// destructor. A persistent file that does not read as a dictionary property list is
// renamed "<file name>.corrupt-<timestamp>" and reported through the core log sink
// (core/log_sink.h); the domain then starts empty and the old file is never written
// over. So is anything at the path that is not a regular file (a named pipe, a device):
// it is never waited on. A symbolic link (a dotfiles link) is followed, for reading and
// for writing, where nobody but root or the user can have decided where it leads
// (core/private_links.h); any other link is reported and left as it is, and the domain
// then starts empty and is never written. When the file cannot even be opened, or cannot
// be moved aside, changes stay in memory and are not written.
//
// A file whose values, written out in full, would take more than kMaxExpandedSize bytes
// (core/expanded_size.h: a binary property list may refer to one object from many places,
// so a small file can stand for a huge tree) is refused whole: the persistent file is
// moved aside as above, the global one ignored, each reported. A change that would take
// the persistent domain past that size is refused and reported, so that what is written
// always reads back.
//
// Values of a file that the settings file cannot hold (a date beyond the range property
// lists carry, a string XML cannot carry, a number beyond 64 bits, ...) are left out one
// by one and reported, and such a file is moved aside the same way before the first write
// replaces it: nothing read can make a later write fail.
//
// All operations are safe from any thread: one lock guards the domains, readers get
// copies. The log sink is called with no lock held, so it may read settings.
class VELMOR_CORE_EXPORT UserDefaults {
public:
    // The most a settings file may hold once every value it shares is written out where
    // it stands, in bytes of the XML form.
    static constexpr std::uint64_t kMaxExpandedSize = 16 * 1024 * 1024;

    // The process's settings: the domain is named by the main bundle's identifier (the
    // process name when there is none) and the argument domain comes from the process's
    // command line. Created on first use; pending changes are written at exit.
    static UserDefaults& standard();
    // Replaces the process's settings by new ones for `domainName` (the old ones write
    // their pending changes first). References to the old object become invalid.
    static void resetStandardForTesting(const QString& domainName);

    // Settings of the domain `domainName` with an empty argument domain.
    explicit UserDefaults(const QString& domainName);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    QString domainName() const { return m_domainName; }
    // The persistent domain's file.
    QString persistentDomainPath() const { return m_path; }

    // The value of the first domain that holds the key; a null value when none does.
    Value objectForKey(const QString& key) const;
    // Typed readers, by Value's own readers: the system's truth value, the 64-bit integer
    // value, the real value; the string of a string or the text of a number (std::nullopt
    // for any other value); the array or dictionary itself (empty for any other value).
    bool boolForKey(const QString& key) const;
    std::int64_t integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    std::optional<QString> stringForKey(const QString& key) const;
    Array arrayForKey(const QString& key) const;
    Dictionary dictionaryForKey(const QString& key) const;

    // Changes of the persistent domain. Setting a null value removes the key. A value that
    // a property list cannot hold (a null inside an array or a dictionary, ...), or that
    // takes the domain past kMaxExpandedSize, is refused and reported, so that it cannot
    // stop every later write of the domain.
    void setObject(const QString& key, const Value& value);
    void removeObject(const QString& key);

    // Adds the entries to the registration domain (an entry replaces one of its key).
    void registerDefaults(const Dictionary& defaults);
    Dictionary volatileRegistrationDomain() const;

    // All domains merged, as objectForKey() sees them.
    Dictionary dictionaryRepresentation() const;

    Dictionary persistentDomain() const;
    // Replaces the whole persistent domain. Values a property list cannot hold are left
    // out (an entry or element each, reported); the rest is kept. A domain that is still
    // larger than kMaxExpandedSize is refused whole and reported.
    void setPersistentDomain(const Dictionary& domain);

    Dictionary argumentDomain() const;
    // Replaces the argument domain from a command line as QCoreApplication::arguments()
    // gives it (the first element, the program, is skipped). Each "-Key" followed by
    // another argument makes a pair; the value is read as old-style property-list text
    // ("(a, b)", "{ k = v; }", a quoted string), or taken as the plain string when it does
    // not read as one. Numbers stay strings.
    void setArguments(const QStringList& argv);

    // Writes pending changes of the persistent domain now. False when they could not be
    // written: they stay pending and are tried again with the next change (a run of failed
    // writes is reported once).
    bool synchronize();

private:
    class Reports;

    static bool isStorable(const Value& value, const QString& what, Reports& reports);
    void ensureLoaded(Reports& reports) const;
    bool isDirty() const { return m_changeCount != m_writtenCount; }
    bool writeChanges(bool wait, Reports& reports);
    Value lookup(const QString& key, Reports& reports) const;

    const QString m_domainName;
    const QString m_path;
    const QString m_globalPath;

    mutable std::mutex m_mutex; // guards everything below
    Dictionary m_arguments;
    Dictionary m_registration;
    mutable Dictionary m_persistent;
    mutable Dictionary m_global;
    mutable bool m_loaded = false;
    mutable bool m_writable = true;   // false when the file on disk must not be replaced
    mutable bool m_keepAside = false; // the file was read only in part: moved aside before the next write
    std::uint64_t m_changeCount = 0;
    std::uint64_t m_writtenCount = 0;
    bool m_writeFailing = false; // the last write failed and was reported

    std::mutex m_writeMutex; // one writer of the file at a time
};

} // namespace velmor
