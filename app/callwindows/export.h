#pragma once

// Symbol visibility of the application's call-windows library.
#define VELMOR_CALLWINDOWS_EXPORT __attribute__((visibility("default")))
