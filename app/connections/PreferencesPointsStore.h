#pragma once

#include "connections/CallTrackerPointsStore.h"
#include "connections/export.h"

#include <memory>

class PreferencesManager;

// The call tracker's points as the settings store keeps them: "CallTrackerPoints.plist"
// in the user's Application Support folder of the application (read from the older user
// default `CallTrackerPoints` while that file cannot be read).
class VELMOR_CONNECTIONS_EXPORT PreferencesPointsStore final : public CallTrackerPointsStore {
public:
    explicit PreferencesPointsStore(std::shared_ptr<PreferencesManager> preferences);

    velmor::Dictionary loadCallTrackerPoints() override;
    void saveCallTrackerPoints(const velmor::Dictionary& points) override;
    void keepStoredPointsAside() override;

private:
    std::shared_ptr<PreferencesManager> m_preferences;
};
