#pragma once

// Symbol visibility of the application's preferences library.
#define VELMOR_PREFERENCES_EXPORT __attribute__((visibility("default")))
