/*
 * Answers for an update check: settings come from the declared keys, while query parameters and
 * version order come from the delegate if one is set, with a default otherwise.
 */
#include "update/Updater.h"
#include "update/settings_keys.h"

#include "foundation/QKVersionComparator.h"

#include "core/declared_settings.h"

using namespace velmor::settings;

Updater& Updater::sharedUpdater()
{
    static auto* const updater = new Updater; // never destroyed: delegates may outlive statics
    return *updater;
}

bool Updater::sendsSystemProfile() const
{
    return velmor::declaredBool({updateSettingsKeys}, UpdateSendsSystemProfile);
}

std::int64_t Updater::updateCheckInterval() const
{
    return velmor::declaredInteger({updateSettingsKeys}, UpdateCheckInterval);
}

velmor::Array Updater::feedParameters()
{
    if (!m_delegate)
        return {};
    // A delegate's null and its empty array come out the same, so callers need no null check.
    return m_delegate->feedParametersForUpdater(*this, sendsSystemProfile()).value_or(velmor::Array());
}

int Updater::compareVersion(const QString& version, const QString& otherVersion)
{
    // The delegate is asked on each call and its comparator is not kept, so a change of delegate
    // takes effect at once.
    if (m_delegate)
        if (const VersionComparator* comparator = m_delegate->versionComparatorForUpdater(*this))
            return comparator->compareVersion(version, otherVersion);
    return QKVersionComparator::compareVersion(version, otherVersion);
}
