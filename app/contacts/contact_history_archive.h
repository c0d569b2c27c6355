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

// What a reading of an archive of contacts found.
struct UnarchivedContacts {
    QList<std::shared_ptr<Contact>> contacts; // in their stored order
    qsizetype entries = 0;                    // the entries the archive's array holds
    qsizetype unread = 0;                     // the entries after the last one read
    QStringList skipped;                      // each record and field left out or read as absent, with why
    QString error;                            // why the archive cannot be read at all
};

// The contacts of an archive, in their stored order, up to `limit` of them (all of them
// for a negative limit): the entries after the `limit`-th contact that reads back are not
// read at all, so a long history costs only what is kept. A record that cannot be read is
// left out and the next one is read in its place. No contacts, with the reason in
// `error`, when the bytes are no keyed archive, its root is no array, or it holds records
// of which none can be read (those are all read before that is said, whatever the limit).
UnarchivedContacts unarchiveNewestContacts(const QByteArray& data, qsizetype limit);

// All the contacts of an archive (unarchiveNewestContacts without a limit).
QList<std::shared_ptr<Contact>> unarchiveContacts(const QByteArray& data, QString* error = nullptr, QStringList* skipped = nullptr);
