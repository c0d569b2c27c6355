#pragma once

// The string encodings in which the directory source talks to its server, by the
// platform's encoding numbers (4 is UTF-8, the encoding of LDAP v3).

#include <QByteArray>
#include <QString>

#include <optional>

class LDAPStringEncoding {
public:
    static constexpr unsigned kUTF8 = 4;
    static constexpr unsigned kISOLatin1 = 5;

    // `number` 0 means UTF-8. An encoding that is not offered falls back to UTF-8
    // (isAvailable() false) so that a search still goes out.
    explicit LDAPStringEncoding(unsigned number = kUTF8);

    unsigned number() const { return m_number; }
    bool isAvailable() const { return m_available; }
    // "Unicode (UTF-8)", "Western (ISO Latin 1)".
    QString localizedName() const;

    // Null when the text cannot be written in the encoding.
    std::optional<QByteArray> encode(const QString& text) const;
    // Invalid UTF-8 gives replacement characters.
    QString decode(const char* bytes, qsizetype length) const;

private:
    unsigned m_number = kUTF8;
    bool m_available = true;
};
