#pragma once

// Symbol visibility of the vCard store library.
#define VELMOR_VCARD_EXPORT __attribute__((visibility("default")))
