#pragma once

// Checks run on untrusted property-list bytes before libplist sees them. libplist walks
// nested containers recursively (its binary reader and its free routine), so deep or
// cyclic input would exhaust the stack, and it copies shared binary objects, so a few
// kilobytes that share objects level upon level would exhaust memory; these checks
// bound both first.
//
// Internal to the core library.

#include <QByteArray>
#include <QString>

namespace velmor::plistcheck {

// A binary property list whose trailer, offset table and container references lie inside
// the data, whose references point at existing objects without a cycle, whose
// containers nest at most maxDepth deep, whose string keys hold no NUL character
// (libplist aborts on one), and whose shared objects, copied once per reference as
// libplist does, make a tree of at most eight times its objects (at least a million).
// Other scalars are left to libplist.
bool checkBinary(const QByteArray& bytes, int maxDepth, QString* error);

// An XML property list whose <array> and <dict> elements nest at most maxDepth deep.
// Comments and CDATA sections are skipped; the count errs on the side of too deep.
bool checkXmlNesting(const QByteArray& bytes, int maxDepth, QString* error);

} // namespace velmor::plistcheck
