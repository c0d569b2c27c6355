#pragma once

// Symbol visibility of the platform core library.
#if defined(VELMOR_CORE_BUILD)
#define VELMOR_CORE_EXPORT __attribute__((visibility("default")))
#else
#define VELMOR_CORE_EXPORT __attribute__((visibility("default")))
#endif
