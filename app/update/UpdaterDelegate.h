#pragma once

// The update check's delegate: it adds the connection types in use to the check's query
// and orders versions, reading a trailing "+" as ".0" (5.1+ is 5.1.0).
//
// One object exists for the run, made and kept by the application delegate; init()
// registers it with the update check, and it removes itself when it goes. Main thread
// only.

#include "update/Updater.h"
#include "update/export.h"

#include "core/object.h"
#include "core/value.h"

#include <QString>

#include <memory>
#include <optional>

class QKConnectionManager;

class VELMOR_UPDATE_EXPORT UpdaterDelegate : public velmor::Object, public UpdaterDelegateInterface, public VersionComparator {
public:
    UpdaterDelegate();
    ~UpdaterDelegate() override;

    // Becomes the delegate of `updater` (the shared one unless given).
    virtual bool init();
    bool init(Updater& updater);

    // The standard order after the "+" rule.
    int compareVersion(const QString& version, const QString& otherVersion) const override;

    // Null unless the system profile is sent; else one parameter "ConnectionTypes" whose
    // value names the plug-ins of the active connections in list order, joined by ","
    // ("No connections", "No active connections" when there are none).
    std::optional<velmor::Array> feedParametersForUpdater(Updater& updater, bool sendingSystemProfile) override;
    const VersionComparator* versionComparatorForUpdater(Updater&) override { return this; }

    // The connections are those of this manager (the shared one unless set).
    void setConnectionManager(std::shared_ptr<QKConnectionManager> manager) { m_connectionManager = std::move(manager); }

private:
    Updater* m_updater = nullptr;
    std::shared_ptr<QKConnectionManager> m_connectionManager;
};
