#pragma once

// Symbol visibility of the QKTelephony library.
#define QKTELEPHONY_EXPORT __attribute__((visibility("default")))
