#pragma once

// Symbol visibility of the QKFoundation library.
#define QKFOUNDATION_EXPORT __attribute__((visibility("default")))
