#pragma once

#include "core/export.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

namespace velmor {

class Value;

// Arrays keep their order; dictionaries keep their keys sorted (property lists have no
// key order, and a sorted one makes every description and file repeatable).
using Array = QList<Value>;
using Dictionary = QMap<QString, Value>;

// A point in time as the property-list format keeps it: seconds since
// 2001-01-01 00:00:00 UTC. A double, not milliseconds, so sub-millisecond values and the
// rounding rules built on them survive.
struct VELMOR_CORE_EXPORT Date {
    double secondsSinceReferenceDate = 0.0;

    static constexpr double kUnixEpochOffset = 978307200.0; // 2001-01-01 in Unix seconds

    static Date now();
    static Date fromUnixTime(double seconds) { return Date{seconds - kUnixEpochOffset}; }
    static Date fromDateTime(const QDateTime& dt); // an invalid one gives the reference date
    double unixTime() const { return secondsSinceReferenceDate + kUnixEpochOffset; }
    QDateTime toDateTime() const; // UTC, to the nearest millisecond; invalid beyond QDateTime's range

    friend bool operator==(Date a, Date b) { return a.secondsSinceReferenceDate == b.secondsSinceReferenceDate; }
    friend auto operator<=>(Date a, Date b) { return a.secondsSinceReferenceDate <=> b.secondsSinceReferenceDate; }
};

// One property-list value: null, bool, integer, real, string, date, data, array or
// dictionary. Values are immutable and cheap to copy (arrays and dictionaries are shared
// until changed), so they may be read from any thread. The readers (boolValue,
// integerValue, doubleValue, stringValue) are the system's own conversions; the plain
// accessors (boolean(), integer(), string(), ...) return the stored value of that type or
// an empty one.
class VELMOR_CORE_EXPORT Value {
public:
    enum class Type { Null, Bool, Integer, Real, String, Date, Data, Array, Dictionary };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b)
        : m_v(b)
    {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) Value(T i)
        : m_v(Int{static_cast<std::int64_t>(i),
                  std::is_unsigned_v<T> && sizeof(T) == 8 && static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(INT64_MAX)})
    {}
    Value(double d)
        : m_v(d)
    {}
    Value(float f)
        : m_v(static_cast<double>(f))
    {}
    Value(const QString& s)
        : m_v(s)
    {}
    Value(QString&& s)
        : m_v(std::move(s))
    {}
    Value(QStringView s)
        : m_v(s.toString())
    {}
    Value(QLatin1StringView s)
        : m_v(QString(s))
    {}
    Value(const char* utf8); // null pointer gives a null value
    Value(const char16_t* s)
        : m_v(QString::fromUtf16(s))
    {}
    Value(Date d)
        : m_v(d)
    {}
    explicit Value(const QByteArray& data)
        : m_v(data)
    {}
    Value(const Array& a);
    Value(Array&& a);
    Value(const Dictionary& d);
    Value(Dictionary&& d);

    // Unsigned 64-bit integers above INT64_MAX keep their bits and read back through
    // unsignedInteger(); every other integer is signed.
    static Value fromUnsigned(std::uint64_t u);
    static Value data(QByteArray bytes) { return Value(bytes); }

    Type type() const;
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isDate() const { return type() == Type::Date; }
    bool isData() const { return type() == Type::Data; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Stored values; a value of another type gives false, 0, an empty string, ...
    bool boolean() const;
    std::int64_t integer() const;
    std::uint64_t unsignedInteger() const;
    bool isUnsigned() const; // an integer above INT64_MAX
    double real() const;
    const QString& string() const;
    Date date() const;
    const QByteArray& bytes() const;
    const Array& array() const;
    const Dictionary& dictionary() const;

    // The system's readers.
    // Truth value: "YES" in any letter case or a non-zero leading integer for a string;
    // a number by the truth value of its text (so 0.5 is false); else false.
    bool boolValue() const;
    // Integer value: a string's leading integer (whitespace skipped, optional sign,
    // clamped to 32 bits, 0 without digits); a number's 32-bit value, sign-extended: an
    // integer's low 32 bits, a real truncated toward zero (3.9 gives 3) and clamped to
    // 32 bits (NaN gives 0); YES is 1; else 0.
    std::int64_t integerValue() const;
    // The 64-bit integer value: a string's leading integer clamped to 64 bits; an
    // integer's bits; a real truncated toward zero and clamped; YES is 1; else 0.
    std::int64_t longLongValue() const;
    // Real value: a string's leading decimal number (digits, an optional fraction and
    // exponent; beyond the range of a double it is infinite), a number's value; else 0.
    double doubleValue() const;
    float floatValue() const { return static_cast<float>(doubleValue()); }
    // String value: a string itself; a number's text ("1", "2.5", "1e+20": the fewest
    // digits that read back as the same number; a bool reads "1"/"0"); std::nullopt for
    // any other type.
    std::optional<QString> stringValue() const;

    // Dictionary look-up: the entry, or a null value when absent or not a dictionary.
    Value value(const QString& key) const;
    Value operator[](const QString& key) const { return value(key); }
    bool contains(const QString& key) const;
    // Array element, or a null value out of range or not an array.
    Value at(qsizetype index) const;
    qsizetype count() const; // elements of an array or entries of a dictionary, else 0

    // Copies with one change (arrays and dictionaries only; other types are returned as
    // they are). A null value inserted removes the key.
    Value inserting(const QString& key, const Value& v) const;
    Value removing(const QString& key) const;
    Value appending(const Value& v) const;

    // Equality as the platform's isEqual: numbers compare by value across bool, integer
    // and real (exactly; NaN equals NaN so that values can be hash keys); strings by
    // their code units; dates by their seconds; data by bytes; arrays and dictionaries
    // deeply. Values of different kinds are never equal ("1" is not 1).
    friend VELMOR_CORE_EXPORT bool operator==(const Value& a, const Value& b);

    // A text close to the platform's description. A string alone is itself; inside
    // collections strings (and keys) stand bare when they hold only [A-Za-z0-9_$.:/-] and
    // are quoted otherwise, with \" \\ \n \r \t escaped. Arrays "(\n    a,\n    b\n)" and
    // dictionaries "{\n    key = value;\n}" indent four blanks per level; numbers are their
    // text (YES and NO print 1 and 0); data "{length = 2, bytes = 0x0102}" (beyond 24
    // bytes the first and last eight with " ... " between); dates
    // "2001-01-01 00:00:00 +0000"; null "<null>".
    QString description() const;

    // Bridges to Qt's variant for widgets and bindings: null is an invalid variant,
    // integers qlonglong (qulonglong above INT64_MAX), dates a UTC QDateTime, arrays
    // QVariantList, dictionaries QVariantMap. fromVariant also takes the other integer
    // types, float, QStringList, QVariantHash and a Value held in a variant; any other
    // type (and an invalid QDateTime) gives null.
    QVariant toVariant() const;
    static Value fromVariant(const QVariant& v);

private:
    struct Int {
        std::int64_t value;
        bool isUnsigned;
        bool operator==(const Int&) const = default;
    };
    using Storage = std::variant<std::monostate, bool, Int, double, QString, Date, QByteArray, std::shared_ptr<const Array>,
                                 std::shared_ptr<const Dictionary>>;
    Storage m_v;
};

VELMOR_CORE_EXPORT size_t qHash(const Value& v, size_t seed = 0) noexcept;

} // namespace velmor

Q_DECLARE_METATYPE(velmor::Value)
