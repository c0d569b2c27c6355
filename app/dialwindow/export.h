#pragma once

// Symbol visibility of the application's dial-window library.
#define VELMOR_DIALWINDOW_EXPORT __attribute__((visibility("default")))
