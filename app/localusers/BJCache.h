#pragma once

// Pictures known by their full hash, in memory and as one file per hash in a folder of
// the user's cache. A colleague's picture is fetched once and then read from disk, also
// in later runs; nothing removes the files.
//
// Only well-formed full hashes name a file (see BJHash::isWellFormedFullHash), only data
// whose SHA-1 is its key is stored, nothing over kMaxPictureBytes is stored or read, and
// a file whose content does not hash to its name is ignored. Main thread only.

#include "core/object.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

class BJCache : public velmor::Object {
public:
    // The largest picture the cache keeps, and the fetch accepts.
    static constexpr qsizetype kMaxPictureBytes = 2 * 1024 * 1024;

    BJCache() = default;

    // Keeps the folder (a leading "~" expanded) and creates it when nothing is there.
    virtual bool initWithPath(const QString& path);

    // Stores the data under the key on disk (atomically) and in memory. An empty key
    // logs "no key!"; a key that is not a full hash, data that does not hash to it and
    // data over the limit are logged and not stored.
    void setData(const QByteArray& data, const QString& key);
    // The memory entry, else the file's content when it hashes to the key; none else.
    // What is read from disk is not put into memory.
    std::optional<QByteArray> dataForKey(const QString& key) const;

    const QString& path() const { return m_path; }

    // The picture cache folder: the application's cache folder and a fixed name that
    // does not depend on the running edition.
    static QString defaultFolder();

private:
    QMap<QString, QByteArray> m_dictionary;
    QString m_path;
};
