#pragma once

// An alert whose answer the caller needs before it goes on: start-up panels and the
// warning about missing connection settings. Shown with the application's Alerts and
// waited for in a local event loop.

#include "core/alerts.h"

// The index of the button chosen (0 for the first), or -1 when closed without one or
// ended by endModalAlerts().
int runModalAlert(velmor::Alerts& alerts, const velmor::Alert& alert);

// Ends every alert that runModalAlert() waits for, without an answer, and lets no later
// one wait: the application is asked to quit, and a quit must not wait for the user.
void endModalAlerts();
