#pragma once

#include "core/object.h"

#include <QString>

// A place in which contacts are looked up. A contact keeps the source that found it and
// reports the source's name; the searching itself belongs to the sources.
class ContactDataSource : public velmor::Object {
public:
    // The source's name, unique among the sources ("macOS Contacts", "LDAP").
    virtual QString uniqueName() const = 0;
};
