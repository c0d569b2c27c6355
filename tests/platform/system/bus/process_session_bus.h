#pragma once

// The session bus of the whole test process, a private one: QtDBus keeps the connection it
// made first, so every case of the suite that publishes on "the session bus" shares it.

#include "private_bus.h"

#include <QtGlobal>

namespace velmor::test {

inline PrivateBus& processSessionBus()
{
    static PrivateBus* bus = [] {
        auto* made = new PrivateBus(PrivateBus::Kind::Session);
        if (made->isRunning())
            qputenv("DBUS_SESSION_BUS_ADDRESS", made->address().toUtf8());
        return made;
    }();
    return *bus;
}

} // namespace velmor::test
