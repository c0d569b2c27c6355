#pragma once

// Base64 (RFC 4648, standard alphabet, "=" padding) for byte buffers.
//
// Encoding in separate lines cuts the text after every 64 characters (48 input bytes)
// and puts a carriage return and line feed between lines, none after the last.
// Decoding never fails: every character outside the alphabet (line breaks, blanks and
// "=" among them) is skipped; a final group of three characters gives two bytes, of
// two characters one byte, and a lone last character is dropped.

#include "foundation/export.h"

#include <QByteArray>
#include <QString>

#include <cstddef>

// A new zero-terminated buffer of Base64 text, allocated with malloc: the caller frees
// it with free(). `outputLength` (when given) receives the text's length without the
// terminating zero. Null when memory runs out.
QKFOUNDATION_EXPORT char* NewBase64Encode(const void* buffer, std::size_t length, bool separateLines, std::size_t* outputLength);

// A new buffer of the decoded bytes, allocated with malloc: the caller frees it with
// free(). `length` -1 reads a zero-terminated text. `outputLength` (when given)
// receives the number of bytes. Null when memory runs out.
QKFOUNDATION_EXPORT void* NewBase64Decode(const char* text, std::ptrdiff_t length, std::size_t* outputLength);

namespace QKFoundation {

QKFOUNDATION_EXPORT QString base64EncodedStringInSeparateLines(const QByteArray& data);
QKFOUNDATION_EXPORT QString base64EncodedStringInSingleLine(const QByteArray& data);
// The bytes of the Base64 text; empty for a text that is not pure ASCII.
QKFOUNDATION_EXPORT QByteArray dataFromBase64String(const QString& text);

} // namespace QKFoundation
