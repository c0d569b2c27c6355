#pragma once

// The program's bookkeeping of its versions: the highest version that has run
// (PreviousVersion in the user defaults), a version order of its own, and the hooks that
// run after launch and after each successful connect (nothing to do while the package
// manager updates the program).
//
// The order splits a version into runs (digits, other characters, each "+" alone;
// ".", "," and " " only divide) and compares the runs pairwise as plain strings, so 3.9
// is newer than 3.10 and "+" comes before "1"; when all compared runs are equal, the
// version with more runs is newer. A null version is older than any other.
//
// Main thread only.

#include "update/export.h"

#include "core/object.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class QKTelephonyConnection;

class VELMOR_UPDATE_EXPORT UpdateManager : public velmor::Object {
public:
    enum CharacterType : std::int32_t { Digit = 0, Plus = 1, Separator = 2, Other = 3 };

    UpdateManager();
    ~UpdateManager() override;

    // The process's manager, made (and its bookkeeping run) on first use.
    static std::shared_ptr<UpdateManager> sharedInstance();

    // Reads the running version (the main bundle's CFBundleShortVersionString) and the
    // stored PreviousVersion, and stores the running version there when it is newer (or
    // nothing was stored). previousHighestApplicationVersion() keeps what was found.
    virtual bool init();

    const std::optional<QString>& currentApplicationVersion() const { return m_currentApplicationVersion; }
    void setCurrentApplicationVersion(const std::optional<QString>& version) { m_currentApplicationVersion = version; }
    const std::optional<QString>& previousHighestApplicationVersion() const { return m_previousHighestApplicationVersion; }
    void setPreviousHighestApplicationVersion(const std::optional<QString>& version) { m_previousHighestApplicationVersion = version; }

    // The type of the first character (a decimal digit, "+", a separator, anything else);
    // Other for an empty string.
    static std::int32_t typeOfCharacter(const QString& character);
    // The runs of a version; empty for a null or empty one. A final separator leaves an
    // empty last run.
    static QStringList splitVersionString(const std::optional<QString>& version);
    // -1, 0 or 1 by the order above.
    static std::int64_t compareVersion(const std::optional<QString>& version, const std::optional<QString>& otherVersion);
    // Whether the highest version that had run before this run is not newer than `version`.
    bool previousReleaseWasLessOrEqualToVersion(const QString& version) const;

    // Diagnostics that log sample splits and comparisons with what they should give.
    void testSplitVersionString() const;
    void testCompareVersion() const;

    virtual void performUpdateTasksAfterApplicationDidFinishLaunching();
    virtual void performUpdateTasksAfterConnectingTelephonyConnection(const std::shared_ptr<QKTelephonyConnection>& connection);

private:
    std::optional<QString> m_currentApplicationVersion;
    std::optional<QString> m_previousHighestApplicationVersion;
};
