/*
 * Adds helpers around velmor values, arrays and dictionaries: condensed descriptions, duplicate
 * removal, free names, typed look-ups and reading a dictionary from property list text. The
 * descriptions recurse: the Value overload hands containers to the array and dictionary overloads,
 * which call it again for what they hold. The two unique-name operations share one numbered search
 * and differ only in what counts as taken. Inputs are taken by const reference and results are
 * returned as new values.
 */
#include "foundation/collection_extensions.h"

#include "core/property_list.h"

#include <QStringList>

#include <algorithm>

namespace QKFoundation {

namespace {

// Tries the base name itself, even when `maxAttempts` is 0, then the stem with 1, 2 and so on.
// With "a" and "a-1" taken and "-" as intermediate, the answer is "a-2"; with `maxAttempts` 1
// there is none.
std::optional<QString> firstFreeName(const QString& base, const std::optional<QString>& intermediate, std::uint64_t maxAttempts,
                                     auto&& isTaken)
{
    if (!isTaken(base))
        return base;
    const QString stem = intermediate ? base + *intermediate : base;
    // With the largest possible `maxAttempts` the first test never fails; n then wraps round to 0,
    // and the second test ends the loop.
    for (std::uint64_t n = 1; n <= maxAttempts && n != 0; ++n) {
        QString candidate = stem + QString::number(n);
        if (!isTaken(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace

bool boolValue(const velmor::Value& value)
{
    return value.boolValue();
}

QString condensedDescription(const velmor::Value& value)
{
    if (value.isArray())
        return condensedDescription(value.array());
    if (value.isDictionary())
        return condensedDescription(value.dictionary());
    // Strings go in as they stand, without quotes or escapes.
    if (value.isString())
        return value.string();
    return value.description();
}

QString condensedDescription(const velmor::Array& array)
{
    QStringList texts;
    texts.reserve(array.size());
    for (const velmor::Value& element : array)
        texts.append(condensedDescription(element));
    // An array of "a" and an array of "b" gives "( a, ( b ) )"; an empty array gives "(  )" with
    // two blanks.
    return QStringLiteral("( ") + texts.join(QStringLiteral(", ")) + QStringLiteral(" )");
}

QString condensedDescription(const velmor::Dictionary& dictionary)
{
    QStringList keys = dictionary.keys();
    // Keys that differ only in letter case compare equal here, and the stable sort leaves them in
    // the order keys() gave.
    std::stable_sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QString text = QStringLiteral("{ ");
    // Each pair ends in "; ", the last one too: "{ A = y; b = x; }". An empty dictionary gives "{
    // }".
    for (const QString& key : keys)
        text += key + QStringLiteral(" = ") + condensedDescription(dictionary.value(key)) + QStringLiteral("; ");
    return text + u'}';
}

QString condensedDescription(const velmor::Object& object)
{
    return object.description();
}

bool isEmpty(const velmor::Array& array)
{
    return array.isEmpty();
}

velmor::Value firstObject(const velmor::Array& array)
{
    return array.isEmpty() ? velmor::Value() : array.first();
}

velmor::Array arrayByRemovingDuplicateObjects(const velmor::Array& array)
{
    // The set makes each check a hash look-up, while `unique` keeps the order: the first of
    // several equal elements stays, so a, b, a gives a, b.
    QSet<velmor::Value> seen;
    velmor::Array unique;
    for (const velmor::Value& element : array) {
        if (seen.contains(element))
            continue;
        seen.insert(element);
        unique.append(element);
    }
    return unique;
}

std::strong_ordering compareCount(const velmor::Array& array, const velmor::Array& other)
{
    // Reversed on purpose: sorting by it puts the longer arrays first.
    return other.size() <=> array.size();
}

std::optional<QString> uniqueStringForString(const QSet<QString>& set, const QString& string, const std::optional<QString>& intermediate,
                                             std::uint64_t maxAttempts)
{
    return firstFreeName(string, intermediate, maxAttempts, [&set](const QString& name) { return set.contains(name); });
}

std::optional<QString> uniqueKeyForKey(const velmor::Dictionary& dictionary, const QString& key, const std::optional<QString>& intermediate,
                                       std::uint64_t maxAttempts)
{
    return firstFreeName(key, intermediate, maxAttempts, [&dictionary](const QString& name) { return dictionary.contains(name); });
}

bool boolForKey(const velmor::Dictionary& dictionary, const QString& key)
{
    return dictionary.value(key).boolValue();
}

std::int64_t integerForKey(const velmor::Dictionary& dictionary, const QString& key)
{
    return dictionary.value(key).integerValue();
}

float floatForKey(const velmor::Dictionary& dictionary, const QString& key)
{
    return dictionary.value(key).floatValue();
}

std::optional<velmor::Dictionary> dictionaryWithContentsOfString(const QString& text)
{
    const std::optional<velmor::Value> read = velmor::PropertyList::read(text.toUtf8());
    // Text that cannot be read and a property list with something else at its top, such as an
    // array, give the same empty answer.
    if (!read || !read->isDictionary())
        return std::nullopt;
    return read->dictionary();
}

} // namespace QKFoundation
