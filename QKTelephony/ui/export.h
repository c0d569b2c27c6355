#pragma once

// Symbol visibility of the QKTelephonyUi library.
#define QKTELEPHONY_UI_EXPORT __attribute__((visibility("default")))
