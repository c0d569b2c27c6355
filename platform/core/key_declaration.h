#pragma once

// The declaration of one key: a setting, a trace key or a key of a stored dictionary.
//
// Each layer declares the keys it is the lowest reader of, once, in its key headers: a
// name constant (the only place the key is spelled; settings in velmor::settings, trace
// keys in velmor::trace) and a row of that header's table of KeyDeclaration, which says
// what the key holds, its built-in value and, for a number setting, its range. The
// program hands every layer's tables to the settings store at start, which registers the
// built-in values and holds stored numbers to their ranges; a reader gets a built-in value
// through the declaration (declared_settings.h), never by repeating it. The Logging
// window's groups follow the trace tables; the `keys` check (tests/keys) holds the
// sources, resources/PreferencesBindings.plist and resources/LoggingConfig.json to them.

#include "core/value.h"

#include <QLatin1StringView>

#include <initializer_list>
#include <span>

namespace velmor {

// How a key's readers read its value.
enum class KeyType {
    TruthValue, // the system's truth value: a boolean, a number, "YES"/"NO", ...
    Text,       // a string
    Integer,    // a number, or a string that begins with one
    Real,       // a floating-point number
    Array,      // an array (of strings, unless said otherwise)
    Dictionary, // a dictionary
    Date,       // a date
    Any,        // any property-list value; the reader tells them apart
};

// A key's type and, for a number setting, the range its stored value must lie in: a value
// that is not a finite number within it counts as absent, so the built-in value answers
// (an administrator's file or a damaged settings file cannot make a count -2^63 or a
// duration NaN).
struct KeyValueType {
    constexpr KeyValueType(KeyType type)
        : type(type)
    {}
    constexpr KeyValueType(KeyType type, double minimum, double maximum)
        : type(type),
          hasRange(true),
          minimum(minimum),
          maximum(maximum)
    {}

    constexpr operator KeyType() const { return type; }

    KeyType type;
    bool hasRange = false;
    double minimum = 0.0;
    double maximum = 0.0;
};

// A number setting read as an integer, within [minimum, maximum].
constexpr KeyValueType integerWithin(double minimum, double maximum)
{
    return {KeyType::Integer, minimum, maximum};
}

// A number setting read as a real, within [minimum, maximum].
constexpr KeyValueType realWithin(double minimum, double maximum)
{
    return {KeyType::Real, minimum, maximum};
}

// Bounds that the ranges of the number settings are written in.
inline constexpr double kSecondsPerDay = 86400.0;
inline constexpr double kSecondsPerYear = 365.0 * kSecondsPerDay;
inline constexpr double kInt32Minimum = -2147483648.0;
inline constexpr double kInt32Maximum = 2147483647.0;

// A key's built-in value, registered below every other layer of the settings; none for
// a key that has no built-in value (its readers have their own fallback).
class BuiltInValue {
public:
    constexpr BuiltInValue() = default;
    constexpr BuiltInValue(const char* text)
        : m_kind(Kind::Text),
          m_text(text)
    {}
    constexpr BuiltInValue(int integer)
        : m_kind(Kind::Integer),
          m_integer(integer)
    {}
    constexpr BuiltInValue(double real)
        : m_kind(Kind::Real),
          m_real(real)
    {}

    constexpr bool isNone() const { return m_kind == Kind::None; }
    // The value to register; a null value when there is none.
    Value value() const
    {
        switch (m_kind) {
        case Kind::None: return Value();
        case Kind::Text: return Value(QString::fromLatin1(m_text));
        case Kind::Integer: return Value(m_integer);
        case Kind::Real: return Value(m_real);
        }
        return Value();
    }

private:
    enum class Kind { None, Text, Integer, Real };
    Kind m_kind = Kind::None;
    const char* m_text = nullptr;
    int m_integer = 0;
    double m_real = 0.0;
};

// No built-in value: the key is absent unless a user, an administrator or a command line
// sets it.
inline constexpr BuiltInValue kNoBuiltInValue{};

struct KeyDeclaration {
    QLatin1StringView name;
    KeyValueType type;
    BuiltInValue builtIn;
    // One line: what the key holds and what it changes.
    const char* description;
    // Trace keys only: the label of the Logging window's group that switches the key; null
    // for a key that the window offers no checkbox for.
    const char* loggingGroup = nullptr;
};

// A layer's key tables, as a reader names where its keys are declared.
using KeyTables = std::initializer_list<std::span<const KeyDeclaration>>;

// The row that declares `key` in one of `tables`; null when none of them does.
inline const KeyDeclaration* findKeyDeclaration(KeyTables tables, QLatin1StringView key)
{
    for (const std::span<const KeyDeclaration> table : tables)
        for (const KeyDeclaration& declaration : table)
            if (declaration.name == key)
                return &declaration;
    return nullptr;
}

} // namespace velmor
