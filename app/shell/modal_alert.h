#pragma once

// An alert whose answer the caller needs before it goes on: start-up panels and the
// warning about missing connection settings. Shown with the application's Alerts and
// waited for in a local event loop.

#include "core/alerts.h"

// The index of the button chosen (0 for the first), or -1 when closed without one.
int runModalAlert(velmor::Alerts& alerts, const velmor::Alert& alert);
