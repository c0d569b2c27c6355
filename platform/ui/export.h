#pragma once

// Symbol visibility of the platform user-interface library.
#define VELMOR_UI_EXPORT __attribute__((visibility("default")))
