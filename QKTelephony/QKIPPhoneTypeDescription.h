#pragma once

// Connections of an IP-phone plug-in (a plug-in whose principal class is registered as
// "QKIPPhonePlugin") say which phone model they drive by adopting this interface. The
// update check names the model beside the plug-in's name.

#include "QKTelephony/export.h"

#include <QString>

class QKTELEPHONY_EXPORT QKIPPhoneTypeDescription {
public:
    virtual ~QKIPPhoneTypeDescription() = default;
    // The phone model, such as "Desk 300"; empty when the connection cannot tell.
    virtual QString descriptionOfIPPhoneType() const = 0;
};
