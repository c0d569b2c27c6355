#pragma once

// The classic text form of property lists, as configuration files, command-line
// arguments and .strings tables write it:
//
//   { key = value; "quoted key" = ( a, "b c", <0fbd 7772> ); }
//
// Strings are quoted ("..." or '...', with the escapes \n \t \r \a \b \f \v \" \' \\,
// \Uxxxx and up to three octal digits) or bare words of [A-Za-z0-9_$+/:.-]; a bare word
// stays a string. Arrays take an optional trailing comma; data is hexadecimal between
// angle brackets; /* */ and // comments count as blank space. Nesting is limited, and any
// fault gives std::nullopt with a message naming the line.
//
// Internal to the core library: the public entry points are in property_list.h.

#include "core/value.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace velmor::oldstyle {

inline constexpr int kMaxNesting = 512;

// One value and nothing but blank space after it. A text of dictionary entries without
// the outer braces (a strings table) is read as that dictionary. An empty text is an
// error.
std::optional<Value> parse(QStringView text, QString* error);

// A strings table: dictionary entries without the outer braces, `"key" = "value";`, where
// `"key";` alone stands for `"key" = "key";`. An empty text is an empty table.
std::optional<Dictionary> parseStringsTable(QStringView text, QString* error);

// The text of a file in the text form: UTF-8, or the encoding its byte-order mark names
// (UTF-16 and UTF-32 in either byte order); bytes that are not valid in it are an error.
std::optional<QString> decodeText(const QByteArray& bytes, QString* error);

} // namespace velmor::oldstyle
