#pragma once

#include "QKTelephony/export.h"

#include "core/value.h"

#include <memory>

// What the number converter needs of the connection it belongs to: the connection's
// settings and one capability of its plug-in. The connection implements it.
//
// Numbers are converted on contact-search threads while the main thread edits a
// connection's settings, so the settings are handed out as immutable snapshots: the
// connection replaces its snapshot as a whole (atomically) and a reader keeps the one it
// got for the length of one operation.
class QKTELEPHONY_EXPORT QKTelephonyConfigurationSource {
public:
    virtual ~QKTelephonyConfigurationSource();

    // The connection's configuration as it stands now; may be called on any thread.
    // Null when the connection has no configuration.
    virtual std::shared_ptr<const velmor::Dictionary> configurationSnapshot() const = 0;

    // The plug-in's capability of that name: the configured long-distance and
    // international prefixes already begin with the outside-line prefix. The
    // connection's prefix readers use it; the conversion itself reads the configuration
    // key of the same name instead.
    virtual bool longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix() const = 0;
};
