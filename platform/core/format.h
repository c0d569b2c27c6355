#pragma once

#include "core/export.h"
#include "core/object.h"
#include "core/value.h"

#include <QLocale>
#include <QString>

#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>

namespace velmor {

// One argument of a format, carried with its type. Formats are filled type-safely:
// "%d" given a string prints the string's integer reading, "%@" given a number prints
// its text, and so on; nothing is ever read from memory the caller did not pass.
class VELMOR_CORE_EXPORT FormatArg {
public:
    enum class Kind { Signed, Unsigned, Real, String, CString, Pointer, Object, Value };

    FormatArg(bool b) : m_kind(Kind::Signed), m_int(b ? 1 : 0) {}
    template <std::signed_integral T>
    FormatArg(T i) : m_kind(Kind::Signed), m_int(static_cast<std::int64_t>(i)) {}
    template <std::unsigned_integral T>
        requires(!std::same_as<T, bool>)
    FormatArg(T u) : m_kind(Kind::Unsigned), m_uint(static_cast<std::uint64_t>(u)) {}
    FormatArg(double d) : m_kind(Kind::Real), m_real(d) {}
    FormatArg(float f) : m_kind(Kind::Real), m_real(f) {}
    FormatArg(const QString& s) : m_kind(Kind::String), m_string(&s) {}
    FormatArg(const char* s) : m_kind(Kind::CString), m_cstring(s) {}
    FormatArg(const void* p) : m_kind(Kind::Pointer), m_pointer(p) {}
    FormatArg(std::nullptr_t) : m_kind(Kind::Pointer), m_pointer(nullptr) {}
    FormatArg(const Object* o) : m_kind(Kind::Object), m_object(o) {}
    FormatArg(Object* o) : m_kind(Kind::Object), m_object(o) {}
    template <class T>
        requires std::derived_from<T, Object>
    FormatArg(const T* o) : m_kind(Kind::Object), m_object(o) {}
    template <class T>
        requires std::derived_from<T, Object>
    FormatArg(const std::shared_ptr<T>& o) : m_kind(Kind::Object), m_object(o.get()) {}
    FormatArg(const Value& v) : m_kind(Kind::Value), m_value(&v) {}

    Kind kind() const { return m_kind; }
    std::int64_t signedValue() const { return m_int; }
    std::uint64_t unsignedValue() const { return m_uint; }
    double realValue() const { return m_real; }
    const QString& stringValue() const { return *m_string; }
    const char* cstringValue() const { return m_cstring; }
    const void* pointerValue() const { return m_pointer; }
    const Object* objectValue() const { return m_object; }
    const Value& valueValue() const { return *m_value; }

private:
    Kind m_kind;
    union {
        std::int64_t m_int;
        std::uint64_t m_uint;
        double m_real;
        const QString* m_string;
        const char* m_cstring;
        const void* m_pointer;
        const Object* m_object;
        const Value* m_value;
    };
};

// The argument list object of the format routines (the "...v" forms). It refers to the
// caller's arguments, which must outlive the call.
using FormatArgs = std::span<const FormatArg>;

// Fills a Cocoa-style format: %@ %d %i %ld %lld %lu %u %x %X %o %c %s %f %e %g %p %%,
// flags, width and precision (also "*"), and positional arguments ("%1$@"). A conversion
// that is unknown, or whose argument is missing, is copied through literally.
// Without a locale, numbers use "." and no grouping; with one, its decimal point.
VELMOR_CORE_EXPORT QString formatv(const QString& format, FormatArgs args);
VELMOR_CORE_EXPORT QString formatv(const QLocale& locale, const QString& format, FormatArgs args);

template <class... A>
QString format(const QString& fmt, const A&... args)
{
    if constexpr (sizeof...(A) == 0) {
        return formatv(fmt, FormatArgs{});
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return formatv(fmt, FormatArgs(list));
    }
}

template <class... A>
QString formatWithLocale(const QLocale& locale, const QString& fmt, const A&... args)
{
    if constexpr (sizeof...(A) == 0) {
        return formatv(locale, fmt, FormatArgs{});
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return formatv(locale, fmt, FormatArgs(list));
    }
}

} // namespace velmor
