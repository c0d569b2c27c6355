#pragma once

// What the application does with each of the system's power messages: a sleep query is
// allowed at once; before sleep the delegate's will-sleep steps run and only then is the
// sleep allowed; after wake the delegate's woke-up steps run. Main thread.

#include "system/power_notifications.h"

class AppController;

void systemPowerCallback(velmor::PowerNotifications& power, velmor::PowerMessage message, AppController* delegate);
