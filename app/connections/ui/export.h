#pragma once

// Symbol visibility of the connections' window library.
#define VELMOR_CONNECTIONS_UI_EXPORT __attribute__((visibility("default")))
