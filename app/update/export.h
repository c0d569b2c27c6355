#pragma once

// Symbol visibility of the update library.
#define VELMOR_UPDATE_EXPORT __attribute__((visibility("default")))
