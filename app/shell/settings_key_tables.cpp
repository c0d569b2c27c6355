/*
 * Passes the key tables of six modules to the settings store in one call, a settings table and a
 * trace table for each.
 */
#include "shell/settings_key_tables.h"
#include "shell/settings_keys.h"
#include "shell/trace_keys.h"

#include "callwindows/settings_keys.h"
#include "callwindows/trace_keys.h"
#include "dialwindow/settings_keys.h"
#include "dialwindow/trace_keys.h"
#include "localusers/settings_keys.h"
#include "localusers/trace_keys.h"
#include "preferences/settings_keys.h"
#include "preferences/trace_keys.h"
#include "update/settings_keys.h"
#include "update/trace_keys.h"

#include "connections/built_in_defaults.h"

void handKeyTablesToSettingsStore()
{
    using namespace velmor::settings;
    using namespace velmor::trace;
    // A new module needs its headers above and its tables here; keys that are only declared in a
    // header do not reach the store through this call.
    velmor::addSettingsKeyTables({
        callWindowsSettingsKeys,
        callWindowsTraceKeys,
        dialWindowSettingsKeys,
        dialWindowTraceKeys,
        localUsersSettingsKeys,
        localUsersTraceKeys,
        updateSettingsKeys,
        updateTraceKeys,
        preferencesSettingsKeys,
        preferencesTraceKeys,
        shellSettingsKeys,
        shellTraceKeys,
    });
}
