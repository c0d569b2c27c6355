#pragma once

// The TXT record of a Local Users service, both ways: what an instance publishes, and
// how a colleague's record becomes texts. A TXT record on the wire is a sequence of
// strings, each a length byte and at most 255 bytes of the form key "=" value.
//
// Everything a colleague publishes is untrusted: reading skips, one by one, entries that
// are malformed (no "=", an empty or non-ASCII key, a value that is not UTF-8), keeps a
// record from filling memory (bounded entries and line groups) and takes control and
// bidirectional-override characters out of the texts. Keys are compared without letter
// case, as RFC 6763 says; the system's own keys are read under their own spelling.

#include "core/value.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace localusers {

// The DNS-SD limit of one entry.
inline constexpr qsizetype kMaxTxtEntryBytes = 255;
// What a reader takes of one colleague's record: entries, and groups of line entries
// (every key that begins with "conn", by the four characters after it, as the service
// reads lines). The rest is left out.
inline constexpr qsizetype kMaxTxtEntries = 256;
inline constexpr qsizetype kMaxLineGroups = 32;

// The entries ("key=value" in UTF-8) of a dictionary of text values: "txtvers" first,
// then the rest in the dictionary's order. Left out, with the key in `skipped`: a value that is not a text, a key that is
// empty, not printable ASCII or holds "=", and an entry longer than 255 bytes.
QList<QByteArray> txtEntriesFromInfo(const velmor::Dictionary& info, QStringList* skipped = nullptr);

// Keys to raw values. An entry without "=" or with an empty or non-ASCII key is left
// out (its text in `skipped`); of a key given twice, in any letter case, the first
// counts, as DNS-SD reads it. The system's own keys come under their own spelling.
QMap<QString, QByteArray> txtDataFromEntries(const QList<QByteArray>& entries, QStringList* skipped = nullptr);

// Raw values to texts: a value ends at its first zero byte; a value that is not UTF-8
// is left out with its key; line entries of more than kMaxLineGroups lines (the lowest
// line numbers stay) are left out; control and bidirectional-override characters are
// taken out of the texts.
velmor::Dictionary textsFromTxtData(const QMap<QString, QByteArray>& data);

// The two helpers of the system's dictionary type for TXT records.
namespace TXTRecordHelpers {
// The record's entries as keys and data values; logs "empty txt record" for no data.
QMap<QString, QByteArray> dictionaryFromTxtRecord(const QByteArray& wire);
// Every text entry as key "=" value followed by one byte 0x01 (no length bytes); a value
// that is not a text, or an entry of 256 bytes or more, is skipped and logged.
QByteArray txtRecordFromDictionary(const velmor::Dictionary& dictionary);
} // namespace TXTRecordHelpers

} // namespace localusers
