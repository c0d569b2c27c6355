#pragma once

#include "core/export.h"
#include "core/value.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmor {

enum class PropertyListFormat { Xml, Binary, OldStyle };

// Reading and writing property lists: XML and binary ("bplist00") with the core's own
// codec, and the classic text form (read only; see old_style_plist.h for its syntax).
//
// Readers take untrusted bytes (files on disk, data from the network): they never read
// past the end, refuse containers nested deeper than 512 levels, and answer
// std::nullopt with a message in `error` on any fault. XML is read in UTF-8 or UTF-16;
// a document type with entity declarations and invalid encodings are refused.
//
// Writers carry every value exactly: integers from -2^63 to 2^64-1, every double
// (-0.0, NaN and the infinities; in XML "nan", "+infinity" and "-infinity"), dates as
// their double in binary and to the second below in XML. Property lists have no null: a
// value that holds one is refused, and so is, in XML, a string that holds a character XML
// 1.0 cannot carry (a control character other than tab, line feed and carriage return).
//
// Both forms, read and written, carry the same range: a date that is not finite or lies
// 2^61 seconds or more from 2001-01-01, and a string or key with a lone surrogate, are
// refused by every reader and writer, so whatever one form reads the other can write
// (XML alone also refuses the control characters above).
//
// Keyed-archive references (binary UID objects) read as a dictionary with the single
// key "CF$UID" holding the number, and such a dictionary is written back as one.
struct VELMOR_CORE_EXPORT PropertyList {
    static constexpr int kMaxNesting = 512;

    // Any of the three forms, told apart by their first bytes: "bplist" is binary,
    // "<?xml", "<!DOCTYPE", "<plist" or "<!--" (after blank space and a byte-order mark)
    // is XML, anything else the text form (UTF-8, or as its byte-order mark says).
    //
    // A value beyond the range above (and, in XML, a well-formed integer beyond 64 bits or
    // real beyond a double) makes the read fail; with `leftOut`, only that value is left
    // out of its container (a dictionary entry whole), described there, and the rest read.
    static std::optional<Value> read(const QByteArray& bytes, QString* error = nullptr, PropertyListFormat* detected = nullptr,
                                     QStringList* leftOut = nullptr);
    // The text form, for strings that hold one (such as "-Key value" arguments). A
    // text of bare dictionary entries ("a = 1; b = 2;") reads as that dictionary.
    static std::optional<Value> readOldStyleText(const QString& text, QString* error = nullptr);
    // A .strings table: `"key" = "value";` entries without outer braces, comments
    // allowed, `"key";` meaning key = key; UTF-8, or UTF-16 with a byte-order mark.
    static std::optional<Dictionary> readStringsTable(const QByteArray& bytes, QString* error = nullptr);

    // The serialized value; an empty array, with the reason in `error`, when the format
    // cannot hold it (see above).
    static QByteArray writeXml(const Value& value, QString* error = nullptr);
    static QByteArray writeBinary(const Value& value, QString* error = nullptr);

    static std::optional<Value> readFile(const QString& path, QString* error = nullptr);
    // Writes atomically (core/atomic_write.h); the new file has `permissions` before it
    // replaces the old one, and a symbolic link at `path` is replaced, not followed. False on any failure, the old file then untouched. The text form
    // cannot be written.
    static bool writeFile(const QString& path, const Value& value, PropertyListFormat format, QFile::Permissions permissions,
                          QString* error = nullptr);
};

} // namespace velmor
