#pragma once

// Symbol visibility of the application's connections library.
#define VELMOR_CONNECTIONS_EXPORT __attribute__((visibility("default")))
