#pragma once

// Symbol visibility of the platform system library.
#define VELMOR_SYSTEM_EXPORT __attribute__((visibility("default")))
