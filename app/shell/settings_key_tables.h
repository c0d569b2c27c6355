#pragma once

// The program hands the key tables of the layers above the connections to the settings
// store, which registers their built-in values and holds their number settings to their
// ranges as it does its own. Done once at the start of the process, before the store first
// starts; doing it again changes nothing.

void handKeyTablesToSettingsStore();
