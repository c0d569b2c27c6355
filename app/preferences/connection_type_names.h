#pragma once

// The order in which the add-connection panel offers the connection types.

#include "preferences/export.h"

#include <QStringList>

// The names of `available` once each: "IP Phone", "Lorvanti" and "Corvane USB" first, in
// this order, where present; then the others sorted without regard to letter case.
VELMOR_PREFERENCES_EXPORT QStringList connectionTypeNamesForPopup(const QStringList& available);
