/*
 * Stores a property-list value as a tagged union and converts, compares, prints and hashes it. The
 * plain accessors read the stored alternative or fall back to an empty one, and the converting
 * readers, equality, description and hashing build on them. Arrays and dictionaries sit behind
 * shared pointers to constant containers, so an edit copies the container and wraps the result in
 * a new value. Equality and hashing must change together, because equal values have to hash alike.
 */
#include "core/value.h"

#include "core/leading_number.h"

#include <QHashFunctions>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmor {

namespace {

constexpr double kTwoPow63 = 9223372036854775808.0;  // 2^63
constexpr double kTwoPow64 = 18446744073709551616.0; // 2^64

// Accessors that return references need an object to refer to when the type does not match; this
// static stays valid after the value that handed it out is gone.
const QString& emptyString()
{
    static const QString s;
    return s;
}

const QByteArray& emptyBytes()
{
    static const QByteArray b;
    return b;
}

const Array& emptyArray()
{
    static const Array a;
    return a;
}

const Dictionary& emptyDictionary()
{
    static const Dictionary d;
    return d;
}

// A double in the style of printf's "%.17g" but with the fewest digits that read back as
// the same double: 2.5 is "2.5", 2.0 is "2", 1e20 is "1e+20", 0.1 is "0.1".
QString realText(double d)
{
    if (std::isnan(d))
        return QStringLiteral("nan");
    if (std::isinf(d))
        return d < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");

    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    // sci is "[-]d[.ddd]e(+|-)xx": split it into sign, digits and decimal exponent.
    const bool negative = sci.front() == '-';
    const size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0)))
        if (c != '.')
            digits.push_back(c);
    int exponent = 0;
    // from_chars rejects a leading plus sign, so parsing starts after it; a minus stays in and
    // gives a negative exponent.
    std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);

    std::string out = negative ? "-" : "";
    const int n = static_cast<int>(digits.size());
    // Exponents from -4 to 16 print in plain notation: 1e16 becomes 1 and sixteen zeros, while
    // 1e17 stays 1e+17.
    if (exponent < -4 || exponent >= 17) {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += exponent < 0 ? "e-" : "e+";
        const int absExp = std::abs(exponent);
        if (absExp < 10)
            out += '0';
        out += std::to_string(absExp);
    } else if (exponent < 0) {
        out += "0.";
        // 0.00012 has digits 12 and exponent -4, so three zeros follow the point.
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
    } else if (exponent + 1 >= n) {
        // 1500 has digits 15 and exponent 3: four places are needed before the point, so two zeros
        // are appended.
        out += digits;
        out.append(static_cast<size_t>(exponent + 1 - n), '0');
    } else {
        out += digits.substr(0, static_cast<size_t>(exponent + 1));
        out += '.';
        out += digits.substr(static_cast<size_t>(exponent + 1));
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

std::int64_t leadingInt32(QStringView s)
{
    return leadingInteger(s, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}

// YES must be the whole text; other text is judged by its leading integer, so "12abc" is true and
// "true", having no digits, is false.
bool truthOfText(QStringView s)
{
    if (s.toString().toUpper() == QLatin1String("YES"))
        return true;
    return leadingInt32(s) != 0;
}

// A double truncated toward zero and saturated to the 64-bit range; NaN gives 0.
std::int64_t saturatingInt64(double d)
{
    if (std::isnan(d))
        return 0;
    // INT64_MAX has no exact double and rounds up to 2^63, hence >= here; -2^63 is exact and may
    // be cast. Both tests precede the cast because casting an out-of-range double is undefined.
    if (d >= kTwoPow63)
        return std::numeric_limits<std::int64_t>::max();
    if (d < -kTwoPow63)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

// Clamps after the 64-bit step, so 3e9 gives 2147483647 and NaN gives 0.
std::int64_t saturatingInt32(double d)
{
    const std::int64_t i = saturatingInt64(d);
    return std::clamp<std::int64_t>(i, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}

bool sameReal(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Whether an integer (its bits and whether it is above INT64_MAX) equals a double exactly.
bool integerEqualsReal(std::int64_t bits, bool isUnsigned, double d)
{
    // Infinities, NaN and fractions equal no integer. The range tests below guard the casts, and
    // comparing as integers stays exact above 2^53: 9007199254740993 differs from the double
    // 9007199254740992, though converting the integer to double would make them equal.
    if (!std::isfinite(d) || std::trunc(d) != d)
        return false;
    if (isUnsigned)
        return d >= kTwoPow63 && d < kTwoPow64 && static_cast<std::uint64_t>(d) == static_cast<std::uint64_t>(bits);
    return d >= -kTwoPow63 && d < kTwoPow63 && static_cast<std::int64_t>(d) == bits;
}

// Strings in collections stand bare when they are one plain word, else quoted.
bool needsQuotes(const QString& s)
{
    if (s.isEmpty())
        return true;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '$' || u == '.' ||
                           u == ':' || u == '/' || u == '-';
        if (!plain)
            return true;
    }
    return false;
}

QString quotedIfNeeded(const QString& s)
{
    if (!needsQuotes(s))
        return s;
    QString out;
    out.reserve(s.size() + 2);
    out += u'"';
    for (QChar c : s) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        // Escaping the backslash itself keeps a literal backslash followed by n distinct from an
        // escaped line break.
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default: out += c;
        }
    }
    out += u'"';
    return out;
}

QString dateText(Date d)
{
    // Floor, not truncation, keeps times before 1970 in the right second: -0.5 becomes -1 and
    // prints 23:59:59 of the day before.
    const double unix = std::floor(d.unixTime());
    // The bound keeps the cast to qint64 defined and leaves room for the conversion to
    // milliseconds; dates outside it print their raw seconds.
    const QDateTime dt =
        std::isfinite(unix) && std::abs(unix) < 1e15 ? QDateTime::fromSecsSinceEpoch(static_cast<qint64>(unix), Qt::UTC) : QDateTime();
    if (!dt.isValid())
        return realText(d.secondsSinceReferenceDate);
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1String(" +0000");
}

QString dataText(const QByteArray& bytes)
{
    constexpr qsizetype kWhole = 24; // longer data shows its first and last eight bytes
    QString out = QStringLiteral("{length = %1, bytes = 0x").arg(bytes.size());
    if (bytes.size() <= kWhole) {
        out += QString::fromLatin1(bytes.toHex());
    } else {
        // At least 25 bytes reach this branch, so the two eight-byte ends exist and do not
        // overlap.
        out += QString::fromLatin1(bytes.first(8).toHex()) + QLatin1String(" ... ") + QString::fromLatin1(bytes.last(8).toHex());
    }
    out += u'}';
    return out;
}

size_t combine(size_t h, size_t next)
{
    return h ^ (next + 0x9e3779b9 + (h << 6) + (h >> 2));
}

void indent(QString& out, int level)
{
    out += QString(4 * level, u' ');
}

// Appends to one shared string and recurses into collections. The caller has already indented the
// first line, so level applies only to the lines inside a collection and its closing bracket.
// inCollection is false just for the outermost value, which is why a lone string prints unquoted.
void describe(const Value& v, int level, QString& out, bool inCollection)
{
    switch (v.type()) {
    case Value::Type::Null: out += QLatin1String("<null>"); return;
    case Value::Type::String: out += inCollection ? quotedIfNeeded(v.string()) : v.string(); return;
    case Value::Type::Date: out += inCollection ? quotedIfNeeded(dateText(v.date())) : dateText(v.date()); return;
    case Value::Type::Data: out += dataText(v.bytes()); return;
    case Value::Type::Array: {
        out += QLatin1String("(\n");
        const Array& a = v.array();
        for (qsizetype i = 0; i < a.size(); ++i) {
            indent(out, level + 1);
            describe(a[i], level + 1, out, true);
            out += i + 1 < a.size() ? QLatin1String(",\n") : QLatin1String("\n");
        }
        indent(out, level);
        out += u')';
        return;
    }
    case Value::Type::Dictionary: {
        out += QLatin1String("{\n");
        const Dictionary& d = v.dictionary();
        for (auto it = d.cbegin(); it != d.cend(); ++it) {
            indent(out, level + 1);
            out += quotedIfNeeded(it.key());
            out += QLatin1String(" = ");
            describe(it.value(), level + 1, out, true);
            out += QLatin1String(";\n");
        }
        indent(out, level);
        out += u'}';
        return;
    }
    case Value::Type::Bool:
    case Value::Type::Integer:
    case Value::Type::Real: out += *v.stringValue(); return;
    }
}

} // namespace

// ---- Date ----

Date Date::now()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return fromUnixTime(std::chrono::duration<double>(sinceEpoch).count());
}

Date Date::fromDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return Date{};
    return fromUnixTime(static_cast<double>(dt.toMSecsSinceEpoch()) / 1000.0);
}

QDateTime Date::toDateTime() const
{
    // Rounding comes first so that the range test sees the number that gets cast; 8.0e18 lies
    // below the 2^63 limit of qint64.
    const double ms = std::round(unixTime() * 1000.0);
    // QDateTime spans some hundred million years; beyond that there is no such date.
    if (!std::isfinite(ms) || std::abs(ms) > 8.0e18)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC);
}

// ---- Value: construction and stored values ----

Value::Value(const char* utf8)
{
    // A null pointer leaves the default null value, whereas "" gives an empty string value.
    if (utf8)
        m_v = QString::fromUtf8(utf8);
}

Value::Value(const Array& a)
    : m_v(std::make_shared<const Array>(a))
{}
Value::Value(Array&& a)
    : m_v(std::make_shared<const Array>(std::move(a)))
{}
Value::Value(const Dictionary& d)
    : m_v(std::make_shared<const Dictionary>(d))
{}
Value::Value(Dictionary&& d)
    : m_v(std::make_shared<const Dictionary>(std::move(d)))
{}

Value Value::fromUnsigned(std::uint64_t u)
{
    Value v;
    // 5 is stored exactly as the signed constructor stores it; 2^64-1 keeps the bits of -1 with
    // the flag set, and the flag is what tells those two apart.
    v.m_v = Int{static_cast<std::int64_t>(u), u > static_cast<std::uint64_t>(INT64_MAX)};
    return v;
}

Value::Type Value::type() const
{
    // The numbers follow the order of the alternatives in Storage, so adding or moving one there
    // means changing these cases too. Index 0, the empty state, falls to default.
    switch (m_v.index()) {
    case 1: return Type::Bool;
    case 2: return Type::Integer;
    case 3: return Type::Real;
    case 4: return Type::String;
    case 5: return Type::Date;
    case 6: return Type::Data;
    case 7: return Type::Array;
    case 8: return Type::Dictionary;
    default: return Type::Null;
    }
}

bool Value::boolean() const
{
    const bool* b = std::get_if<bool>(&m_v);
    return b && *b;
}

// Returns the raw bits: 2^63 reads as INT64_MIN, so check isUnsigned() before using the result as
// a signed number.
std::int64_t Value::integer() const
{
    const Int* i = std::get_if<Int>(&m_v);
    return i ? i->value : 0;
}

std::uint64_t Value::unsignedInteger() const
{
    const Int* i = std::get_if<Int>(&m_v);
    return i ? static_cast<std::uint64_t>(i->value) : 0;
}

bool Value::isUnsigned() const
{
    const Int* i = std::get_if<Int>(&m_v);
    return i && i->isUnsigned;
}

double Value::real() const
{
    const double* d = std::get_if<double>(&m_v);
    return d ? *d : 0.0;
}

// For a string value the reference points into this object, so it must not be kept past the
// object's life or an assignment to it.
const QString& Value::string() const
{
    const QString* s = std::get_if<QString>(&m_v);
    return s ? *s : emptyString();
}

Date Value::date() const
{
    const Date* d = std::get_if<Date>(&m_v);
    return d ? *d : Date{};
}

const QByteArray& Value::bytes() const
{
    const QByteArray* b = std::get_if<QByteArray>(&m_v);
    return b ? *b : emptyBytes();
}

const Array& Value::array() const
{
    const auto* a = std::get_if<std::shared_ptr<const Array>>(&m_v);
    return a ? **a : emptyArray();
}

const Dictionary& Value::dictionary() const
{
    const auto* d = std::get_if<std::shared_ptr<const Dictionary>>(&m_v);
    return d ? **d : emptyDictionary();
}

// ---- Value: the system's readers ----

bool Value::boolValue() const
{
    if (isString())
        return truthOfText(string());
    // A number goes through its text: 0.5 reads as 0 and is false, while 2^32 clamps to a non-zero
    // 32-bit value and is true, although integerValue() gives 0 for it.
    if (isNumber())
        return truthOfText(*stringValue());
    return false;
}

std::int64_t Value::integerValue() const
{
    switch (type()) {
    case Type::String: return leadingInt32(string());
    case Type::Bool: return boolean() ? 1 : 0;
    // Keeps the low 32 bits instead of clamping as strings and reals do: 4294967297 gives 1 and
    // 2147483648 gives -2147483648.
    case Type::Integer: return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(integer())));
    case Type::Real: return saturatingInt32(real());
    default: return 0;
    }
}

std::int64_t Value::longLongValue() const
{
    switch (type()) {
    case Type::String:
        return leadingInteger(QStringView(string()), std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
    case Type::Bool: return boolean() ? 1 : 0;
    // Integers above INT64_MAX come out negative here; equality and hashing rely on getting the
    // bits unchanged.
    case Type::Integer: return integer();
    case Type::Real: return saturatingInt64(real());
    default: return 0;
    }
}

double Value::doubleValue() const
{
    switch (type()) {
    case Type::String: return leadingReal(QStringView(string()));
    case Type::Bool: return boolean() ? 1.0 : 0.0;
    // Without the unsigned branch 2^64-1 would read as -1.0.
    case Type::Integer: return isUnsigned() ? static_cast<double>(unsignedInteger()) : static_cast<double>(integer());
    case Type::Real: return real();
    default: return 0.0;
    }
}

std::optional<QString> Value::stringValue() const
{
    switch (type()) {
    case Type::String: return string();
    case Type::Bool: return boolean() ? QStringLiteral("1") : QStringLiteral("0");
    case Type::Integer: return isUnsigned() ? QString::number(unsignedInteger()) : QString::number(integer());
    case Type::Real: return realText(real());
    default: return std::nullopt;
    }
}

// ---- Value: collections ----

Value Value::value(const QString& key) const
{
    const Dictionary& d = dictionary();
    const auto it = d.constFind(key);
    // A stored null looks the same as a missing key; contains() tells them apart.
    return it == d.cend() ? Value() : it.value();
}

bool Value::contains(const QString& key) const
{
    return dictionary().contains(key);
}

Value Value::at(qsizetype index) const
{
    const Array& a = array();
    return index >= 0 && index < a.size() ? a[index] : Value();
}

qsizetype Value::count() const
{
    if (isArray())
        return array().size();
    if (isDictionary())
        return dictionary().size();
    return 0;
}

Value Value::inserting(const QString& key, const Value& v) const
{
    if (!isDictionary())
        return *this;
    if (v.isNull())
        return removing(key);
    // QMap shares its data until written, so the insert detaches this copy and leaves the original
    // value unchanged.
    Dictionary d = dictionary();
    d.insert(key, v);
    return Value(std::move(d));
}

Value Value::removing(const QString& key) const
{
    if (!isDictionary())
        return *this;
    Dictionary d = dictionary();
    d.remove(key);
    return Value(std::move(d));
}

// A null is appended as an element, unlike in inserting(), where it removes the key.
Value Value::appending(const Value& v) const
{
    if (!isArray())
        return *this;
    Array a = array();
    a.append(v);
    return Value(std::move(a));
}

// ---- equality, description, hashing ----

bool operator==(const Value& a, const Value& b)
{
    // Numbers are handled before the type test because true, 1 and 1.0 must compare equal.
    if (a.isNumber() && b.isNumber()) {
        if (a.isReal() && b.isReal())
            return sameReal(a.real(), b.real());
        if (a.isReal() || b.isReal()) {
            const Value& i = a.isReal() ? b : a;
            const Value& r = a.isReal() ? a : b;
            return integerEqualsReal(i.longLongValue(), i.isUnsigned(), r.real());
        }
        // The flag is compared too, since 2^64-1 and -1 have the same bits.
        return a.longLongValue() == b.longLongValue() && a.isUnsigned() == b.isUnsigned();
    }
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Value::Type::Null: return true;
    case Value::Type::String: return a.string() == b.string();
    case Value::Type::Date: return sameReal(a.date().secondsSinceReferenceDate, b.date().secondsSinceReferenceDate);
    case Value::Type::Data: return a.bytes() == b.bytes();
    // Copies of a value share one container, so comparing addresses first can skip the deep
    // comparison.
    case Value::Type::Array: return &a.array() == &b.array() || a.array() == b.array();
    case Value::Type::Dictionary: return &a.dictionary() == &b.dictionary() || a.dictionary() == b.dictionary();
    default: return false;
    }
}

QString Value::description() const
{
    QString out;
    describe(*this, 0, out, false);
    return out;
}

size_t qHash(const Value& v, size_t seed) noexcept
{
    using ::qHash; // Qt's own overloads, which ours would hide (and convert into Values)
    switch (v.type()) {
    case Value::Type::Null: return qHash(0, seed);
    case Value::Type::Bool:
    case Value::Type::Integer:
        // Equal numbers hash alike whatever their type: integers by their bits, reals
        // that hold an integer likewise.
        return qHash(static_cast<quint64>(v.longLongValue()), seed);
    case Value::Type::Real: {
        const double d = v.real();
        // sameReal treats all NaNs as equal whatever their bits, so they need one common hash.
        if (std::isnan(d))
            return qHash(-1, seed);
        // Whole reals in this range hash as the matching integer's bits, so 1.0 lands with 1 and
        // true. Those below 2^63 take the signed cast, because converting a negative double such
        // as -1.0 straight to unsigned is undefined.
        if (std::trunc(d) == d && d >= -kTwoPow63 && d < kTwoPow64)
            return qHash(d < kTwoPow63 ? static_cast<quint64>(static_cast<std::int64_t>(d)) : static_cast<quint64>(d), seed);
        return qHash(d, seed);
    }
    case Value::Type::String: return qHash(v.string(), seed);
    case Value::Type::Date: {
        const double d = v.date().secondsSinceReferenceDate;
        return std::isnan(d) ? qHash(-2, seed) : qHash(d, seed);
    }
    case Value::Type::Data: return qHash(v.bytes(), seed);
    case Value::Type::Array: {
        size_t h = seed;
        // The nested call finds this function through argument-dependent lookup, as the using
        // declaration above brings in only Qt's overloads.
        for (const Value& e : v.array())
            h = combine(h, qHash(e, seed));
        return h;
    }
    case Value::Type::Dictionary: {
        size_t h = seed;
        // QMap iterates in key order, so equal dictionaries combine the same sequence whatever
        // order their entries were inserted in.
        for (auto it = v.dictionary().cbegin(); it != v.dictionary().cend(); ++it) {
            h = combine(h, qHash(it.key(), seed));
            h = combine(h, qHash(it.value(), seed));
        }
        return h;
    }
    }
    return seed;
}

} // namespace velmor
