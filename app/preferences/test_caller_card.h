#pragma once

// The sample caller cards of the Call Handling pane's test button: three sample callers
// and four sample lines, so the user sees how cards of long and short texts look and how
// a card of the same line is replaced. Main thread only.

#include "preferences/export.h"

#include "core/value.h"

// The card of press `n` (1 for the first): caller n mod 3, line name n mod 4, uid
// "uid_<n mod 4>"; no picture and no search rank.
VELMOR_PREFERENCES_EXPORT velmor::Dictionary testCallerCard(int n);

// The card of the next press, counted for the whole process from 1 on.
VELMOR_PREFERENCES_EXPORT velmor::Dictionary nextTestCallerCard();
