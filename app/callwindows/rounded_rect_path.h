#pragma once

// The rounded box that the caller-ID window and the connection-status panel fill.

#include "callwindows/export.h"

#include <QPainterPath>
#include <QRectF>

// A closed path around `rect` whose corners are each one cubic curve, `cornerSize` long
// on each edge, with both control points half the corner size from their end points
// towards the rectangle's corner. It starts on the left edge, `cornerSize` below the top,
// and runs clockwise on screen. Coordinates as Qt's: y grows downwards.
VELMOR_CALLWINDOWS_EXPORT QPainterPath roundedRectPathFromRect(const QRectF& rect, float cornerSize);
