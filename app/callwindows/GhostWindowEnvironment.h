#pragma once

// What the floating windows take from the rest of the application, in one place so that
// tests can hand in their own: the scheduler of fades and timers, the configured
// connections, whether the application is the active one, and the application icon.
// An empty member stands for the application's own.

#include "callwindows/export.h"

#include "connections/ConnectionList.h"

#include "core/scheduler.h"

#include <QByteArray>
#include <QImage>

#include <functional>
#include <memory>

struct VELMOR_CALLWINDOWS_EXPORT GhostWindowEnvironment {
    // Fades and timers; null: the main thread's scheduler.
    velmor::Scheduler* scheduler = nullptr;
    // The connection manager's list of connections.
    std::function<ConnectionList::Connections()> connections;
    // Whether this application is the active application.
    std::function<bool()> applicationIsActive;
    // The application icon, encoded; empty when there is none. The application's own is
    // Resources/<short application name>.png of the main bundle.
    std::function<QByteArray()> applicationIcon;

    velmor::Scheduler& timers() const;
    ConnectionList::Connections configuredConnections() const;
    bool isApplicationActive() const;
    QByteArray applicationIconData() const;
    // The application icon, decoded; a null image when there is none.
    QImage applicationIconImage() const;
};

// A caller's picture, decoded; a null image when the data is no picture or is larger than
// a caller card could ever need (more than 16 MiB, or wider or higher than 4096 pixels),
// so that a picture from a directory or a peer cannot make the program allocate at will.
VELMOR_CALLWINDOWS_EXPORT QImage decodeCallerPicture(const QByteArray& data);
