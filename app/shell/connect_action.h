#pragma once

// The one way a menu item runs its operation: when it is chosen, or its key pressed, the
// operation runs, and a fault is logged at the event loop's boundary as every call into
// the program's code from the loop is. A null item is left alone. Main thread only.

#include "core/exception.h"

#include <QAction>
#include <QObject>

#include <utility>

template <class Operation>
void connectAction(QAction* item, Operation operation)
{
    if (item)
        QObject::connect(item, &QAction::triggered, item, [operation = std::move(operation)] { velmor::catchAtBoundary(operation); });
}
