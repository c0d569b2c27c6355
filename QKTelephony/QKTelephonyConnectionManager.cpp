/*
 * Holds the out-of-line destructor of an otherwise purely abstract interface.
 */
#include "QKTelephony/QKTelephonyConnectionManager.h"

QKTelephonyConnectionManager::~QKTelephonyConnectionManager() = default;
