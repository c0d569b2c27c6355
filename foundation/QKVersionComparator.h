#pragma once

// QKVersionComparator: orders version strings such as "4.5.2b3" run by run.
//
// A version is read as a sequence of runs: decimal digits, other characters (letters),
// or a single "." (two dots in a row are two runs). Runs are compared pairwise: digit
// runs by number, letter runs literally (letter case counts), dots are equal; a letter
// run is older than a digit run or a dot, a digit run newer than a dot. When one version
// is the other with runs added, it is older when the first added run is a letter run
// (1.0b before 1.0) and newer otherwise (1.0.1 after 1.0). So:
//   1.0a < 1.0b < 1.0 < 1.0.1 < 1.1 < 1.10
//
// Results: -1 when the first version is older, 0 the same, 1 newer. No state; any thread.

#include "foundation/export.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class QKFOUNDATION_EXPORT QKVersionComparator {
public:
    QKVersionComparator() = delete;

    // 2 for exactly "."; 0 when the first character is a decimal digit; 1 otherwise.
    static std::int32_t typeOfCharacter(const QString& string);
    // The runs of the version, in order; empty for an empty string.
    static QStringList splitVersionString(const QString& version);
    static int compareVersion(const QString& version, const QString& otherVersion);
    // As compareVersion(), reading a trailing "+" as ".0": "4.5+" is 4.5.0.
    static int compareVersionWithPlus(const QString& version, const QString& otherVersion);
    // Compares the versions without their last component: the one with more dots is cut
    // at its last dot until both have as many; versions with equally many dots are each
    // cut once. So 10.14 and 10.15 are the same, and 10.14.6 against 10.15 compares
    // 10.14 with 10.15.
    static int compareMajorVersion(const QString& version, const QString& otherVersion);
};
