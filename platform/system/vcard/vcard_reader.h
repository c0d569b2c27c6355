#pragma once

// Reading the cards of a vCard file (versions 2.1, 3.0 and 4.0) into their content lines:
// folded lines joined, quoted-printable and base64 values decoded, text in the charset its
// parameters name, group prefixes ("item1.TEL") and parameters, with or without "TYPE=",
// split out. What the properties mean is the mapper's concern (vcard_person.h).
//
// The reader trusts nothing in the file: a line longer than the limit is cut, a card
// without its END line (or with no property) is skipped on its own, lines that are not
// content lines are passed over, and bytes that are not valid in their charset read as
// replacement characters.

#include "system/vcard/export.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace velmor {

// One parameter value: "TEL;TYPE=work,voice" has two, both named "TYPE".
struct VCardParameter {
    QString name;  // upper case
    QString value; // as written, quotes and RFC 6868 escapes resolved
};

} // namespace velmor

// Both are moved in memory as they stand when a list of them grows: a card of many lines
// then grows without touching each line again.
Q_DECLARE_TYPEINFO(velmor::VCardParameter, Q_RELOCATABLE_TYPE);

namespace velmor {

struct VCardProperty {
    QString group; // "item1" of "item1.TEL", as written; empty without a group
    QString name;  // upper case: "TEL", "X-ABLABEL"
    // The parameter values in the order written, one entry per value. A bare parameter of
    // version 2.1 ("TEL;WORK;VOICE:") counts as a TYPE value, or as the ENCODING where it
    // names one. TYPE values written with commas are split.
    QList<VCardParameter> parameters;
    QString value;         // the value as text, still escaped (see unescapeVCardText)
    QByteArray bytes;      // a base64 value's bytes; empty for a text value
    bool isBinary = false; // the value was base64: `bytes` holds it, `value` is empty

    // The values of one parameter, in order; empty when it is not there.
    QStringList parameter(const QString& upperName) const;
    // Whether the TYPE parameter holds `type`, ignoring letter case.
    bool hasType(const QString& type) const;
};

} // namespace velmor

Q_DECLARE_TYPEINFO(velmor::VCardProperty, Q_RELOCATABLE_TYPE);

namespace velmor {

struct VCardCard {
    QString version; // the VERSION value as written; empty when the card has none
    QList<VCardProperty> properties;
};

struct VCardReadLimits {
    qsizetype maxLineBytes = 4 * 1024 * 1024; // one unfolded content line
};

struct VCardReadResult {
    QList<VCardCard> cards;
    int skippedCards = 0; // begun but malformed: no END, or nothing in them
    int cutLines = 0;     // content lines cut at the limit
};

// The cards of one file's bytes, in file order. A file that begins with a byte-order mark
// is read in the encoding it names (UTF-8, UTF-16 or UTF-32); the reading takes time in
// proportion to the file's size, whatever its lines hold.
VELMOR_VCARD_EXPORT VCardReadResult readVCards(const QByteArray& bytes, const VCardReadLimits& limits = {});

// A text value with its backslash escapes ("\\,", "\\;", "\\\\", "\\n") resolved.
VELMOR_VCARD_EXPORT QString unescapeVCardText(QStringView text);

// A structured or list value split at every unescaped `separator`, each part unescaped:
// N and ORG by ';', CATEGORIES and NICKNAME by ','.
VELMOR_VCARD_EXPORT QStringList splitVCardValue(QStringView text, QChar separator);

} // namespace velmor
