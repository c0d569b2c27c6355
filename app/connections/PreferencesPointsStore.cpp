/*
 * Hands each request of the call tracker straight to the settings store, which it keeps alive by
 * shared ownership; nothing is cached or checked here, so that store must not be null.
 */
#include "connections/PreferencesPointsStore.h"

#include "connections/PreferencesManager.h"

PreferencesPointsStore::PreferencesPointsStore(std::shared_ptr<PreferencesManager> preferences)
    : m_preferences(std::move(preferences))
{}

velmor::Dictionary PreferencesPointsStore::loadCallTrackerPoints()
{
    return m_preferences->loadCallTrackerPoints();
}

void PreferencesPointsStore::saveCallTrackerPoints(const velmor::Dictionary& points)
{
    m_preferences->saveCallTrackerPoints(points);
}

void PreferencesPointsStore::keepStoredPointsAside()
{
    m_preferences->keepCallTrackerPointsAsideBeforeNextSave();
}
