#pragma once

#include "contacts/Contact.h"

#include "core/keyed_archive.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The content of the call-history file: a keyed archive whose root is an array of
// contacts, newest first. Reading and writing the file itself is the settings store's.

// The classes a contact archive may hold, with their decode functions.
velmor::KeyedUnarchiver::DecodeFunctions contactArchiveClasses();

// The archive of the contacts; an empty array, with the reason in `error`, when it
// cannot be written.
QByteArray archiveContacts(const QList<std::shared_ptr<Contact>>& contacts, QString* error = nullptr);

// The contacts of an archive, in their stored order. A record that cannot be read is left
// out and the others are kept; `skipped` receives each record and field that was left out
// or read as absent, with why. An empty list, with the reason in `error`, when the bytes
// are no keyed archive, its root is no array, or it holds records of which none can be
// read.
QList<std::shared_ptr<Contact>> unarchiveContacts(const QByteArray& data, QString* error = nullptr, QStringList* skipped = nullptr);
