#pragma once

// The declaration of one key: a setting, a trace key or a key of a stored dictionary.
//
// Each layer declares the keys it is the lowest reader of, once, in its key headers: a
// name constant (the only place the key is spelled) and a row of that header's table of
// KeyDeclaration, which says what the key holds. The built-in defaults are made from the
// settings tables and the Logging window's groups follow the trace tables; the `keys`
// check (tests/keys) holds the sources and resources/LoggingConfig.json to them.

#include "core/value.h"

#include <QLatin1StringView>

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
    KeyType type;
    BuiltInValue builtIn;
    // One line: what the key holds and what it changes.
    const char* description;
    // Trace keys only: the label of the Logging window's group that switches the key; null
    // for a key that the window offers no checkbox for.
    const char* loggingGroup = nullptr;
};

} // namespace velmor
