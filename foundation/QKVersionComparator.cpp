/*
 * Orders two versions by cutting each into runs and comparing the runs in pairs until one pair
 * differs; if none does, the first surplus run of the longer version decides. compareVersion()
 * does this work, and the two other comparisons only rewrite their strings before handing them to
 * it.
 */
#include "foundation/QKVersionComparator.h"

#include <algorithm>
#include <climits>

namespace {

// typeOfCharacter() returns these numbers to callers, so their values are part of the public
// interface.
enum RunType : std::int32_t { DigitRun = 0, OtherRun = 1, DotRun = 2 };

RunType typeOf(QChar c)
{
    if (c == u'.')
        return DotRun;
    return c.isDigit() ? DigitRun : OtherRun;
}

// A digit run's value, held at the 32-bit limit as the platform's integer reading does.
std::int64_t numberOf(const QString& run)
{
    std::int64_t value = 0;
    for (QChar c : run) {
        value = value * 10 + c.digitValue();
        // Checking after each digit keeps long runs from overflowing. Beyond the limit numbers are
        // equal: 3000000000 and 4000000000 both count as 2147483647. Leading zeros do not matter,
        // so "01" equals "1".
        if (value > INT_MAX)
            return INT_MAX;
    }
    return value;
}

int sign(std::int64_t v)
{
    return (v > 0) - (v < 0);
}

QString withPlusAsZero(const QString& version)
{
    // Since ".0" adds runs, "4.5+" becomes newer than "4.5" and equal to "4.5.0".
    return version.endsWith(u'+') ? version.chopped(1) + QStringLiteral(".0") : version;
}

QString cutAtLastDot(const QString& version)
{
    const qsizetype dot = version.lastIndexOf(u'.');
    // A version without a dot stays whole, so compareMajorVersion() still tells "11" from "12".
    return dot < 0 ? version : version.left(dot);
}

} // namespace

std::int32_t QKVersionComparator::typeOfCharacter(const QString& string)
{
    if (string == QStringLiteral("."))
        return DotRun;
    return !string.isEmpty() && string.front().isDigit() ? DigitRun : OtherRun;
}

QStringList QKVersionComparator::splitVersionString(const QString& version)
{
    QStringList runs;
    qsizetype start = 0;
    while (start < version.size()) {
        const RunType type = typeOf(version[start]);
        qsizetype end = start + 1;
        // A dot ends its run at once, while digits and other characters collect: "4.5.2b3" gives
        // "4", ".", "5", ".", "2", "b", "3".
        if (type != DotRun) {
            while (end < version.size() && typeOf(version[end]) == type)
                ++end;
        }
        runs.append(version.mid(start, end - start));
        start = end;
    }
    return runs;
}

int QKVersionComparator::compareVersion(const QString& version, const QString& otherVersion)
{
    const QStringList a = splitVersionString(version);
    const QStringList b = splitVersionString(otherVersion);
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const std::int32_t typeA = typeOfCharacter(a[i]);
        const std::int32_t typeB = typeOfCharacter(b[i]);
        if (typeA != typeB) {
            // Comparing "1.0b" with "1.0.1", the fourth runs are "b" and ".", so the first version
            // is older whatever follows.
            if (typeA == OtherRun)
                return -1;
            if (typeB == OtherRun)
                return 1;
            return typeA == DigitRun ? 1 : -1;
        }
        int result = 0;
        // Two dots leave the result at 0, and the loop goes on to the next pair.
        if (typeA == DigitRun)
            result = sign(numberOf(a[i]) - numberOf(b[i]));
        else if (typeA == OtherRun)
            result = sign(QString::compare(a[i], b[i], Qt::CaseSensitive));
        if (result != 0)
            return result;
    }
    if (a.size() == b.size())
        return 0;
    // One version goes on where the other ends: a letter run there marks a pre-release.
    if (a.size() > b.size())
        return typeOfCharacter(a[common]) == OtherRun ? -1 : 1;
    return typeOfCharacter(b[common]) == OtherRun ? 1 : -1;
}

int QKVersionComparator::compareVersionWithPlus(const QString& version, const QString& otherVersion)
{
    return compareVersion(withPlusAsZero(version), withPlusAsZero(otherVersion));
}

int QKVersionComparator::compareMajorVersion(const QString& version, const QString& otherVersion)
{
    QString a = version;
    QString b = otherVersion;
    if (a.count(u'.') == b.count(u'.')) {
        a = cutAtLastDot(a);
        b = cutAtLastDot(b);
    } else {
        // At most one of the two loops runs, and each pass removes one dot, so both end with equal
        // counts.
        while (a.count(u'.') > b.count(u'.'))
            a = cutAtLastDot(a);
        while (b.count(u'.') > a.count(u'.'))
            b = cutAtLastDot(b);
    }
    return compareVersion(a, b);
}
