#pragma once

// The program's update check. There is no feed and no network side: the package manager
// updates the program. What remains is what a check would be built from, so that a
// packager can wire a feed to it: the delegate's parameters for the query, the settings
// that govern checks, and the order of versions.
//
// The delegate is not owned: it registers itself and must remove itself before it goes.
// Main thread only.

#include "update/export.h"

#include "core/value.h"

#include <QString>

#include <cstdint>
#include <optional>

class Updater;

// Orders version strings: -1 when the first is older, 0 the same, 1 newer.
class VELMOR_UPDATE_EXPORT VersionComparator {
public:
    virtual ~VersionComparator() = default;
    virtual int compareVersion(const QString& version, const QString& otherVersion) const = 0;
};

// What the update check asks of the program. Both operations are optional; the defaults
// answer "not implemented".
class VELMOR_UPDATE_EXPORT UpdaterDelegateInterface {
public:
    virtual ~UpdaterDelegateInterface() = default;
    // Extra parameters of the query, each a dictionary of `key`, `value`, `displayKey` and
    // `displayValue`; null for none.
    virtual std::optional<velmor::Array> feedParametersForUpdater(Updater&, bool /*sendingSystemProfile*/) { return std::nullopt; }
    // The comparator that orders versions; null for the standard one.
    virtual const VersionComparator* versionComparatorForUpdater(Updater&) { return nullptr; }
};

class VELMOR_UPDATE_EXPORT Updater {
public:
    // The process's update check, created on first use.
    static Updater& sharedUpdater();

    Updater() = default;
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    void setDelegate(UpdaterDelegateInterface* delegate) { m_delegate = delegate; }
    UpdaterDelegateInterface* delegate() const { return m_delegate; }

    // The settings of checks (settings_keys.h), as the user defaults hold them.
    bool sendsSystemProfile() const;
    std::int64_t updateCheckInterval() const;

    // The parameters a check would add to its query: the delegate's, asked with
    // sendsSystemProfile(); empty without a delegate or when it gives none.
    velmor::Array feedParameters();
    // Orders two versions by the delegate's comparator, else by the standard order
    // (foundation/QKVersionComparator.h).
    int compareVersion(const QString& version, const QString& otherVersion);

private:
    UpdaterDelegateInterface* m_delegate = nullptr;
};
