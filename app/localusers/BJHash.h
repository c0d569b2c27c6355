#pragma once

// The full hash that names a Local Users picture on the wire, in the TXT record and in
// the picture cache: the SHA-1 digest of the data, each of its 20 bytes in order as
// lower-case hexadecimal without a leading zero ("%x", not "%02x"), so 20 to 40 digits.
// Peers of every version compute it so; it cannot change.

#include "core/object.h"

#include <QByteArray>
#include <QString>

#include <optional>

class BJHash : public velmor::Object {
public:
    BJHash() = default;

    // Hashes `data`; with an extension, "." and the extension follow the digits.
    virtual bool initWithData(const QByteArray& data, const std::optional<QString>& fileExtension);
    // Keeps the text; the extension is what follows its last "." (empty without one).
    virtual bool initWithFullHash(const QString& fullHash);

    const std::optional<QString>& fileExtension() const { return m_fileExtension; }
    const QString& fullHash() const { return m_fullHash; }

    // The digits alone, as above.
    static QString fullHashOfData(const QByteArray& data);

    // Whether a text that came from a peer may stand for a picture: 20 to 40 lower-case
    // hexadecimal digits and nothing else. Only such a text names a cache file or is
    // looked up; everything else a peer sends under a hash key is dropped.
    static bool isWellFormedFullHash(QStringView text);

private:
    std::optional<QString> m_fileExtension;
    QString m_fullHash;
};
