#pragma once

#include "core/export.h"
#include "core/object.h"
#include "core/value.h"

#include <QLocale>
#include <QString>
#include <QStringView>

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>

namespace velmor {

// One argument of a format, carried with its type. Formats are filled type-safely:
// "%d" given a string prints the string's integer reading, "%@" given a number prints
// its text, and so on; nothing is ever read from memory the caller did not pass.
//
// A FormatArg refers to the caller's object (QString, Value, view, ...) without copying
// it, so building an argument list allocates nothing. The object must outlive every use
// of the FormatArg; for that reason the by-reference kinds refuse temporaries, including
// the temporaries an implicit conversion would create (a Dictionary, Array or Date for
// "%@" must be passed as a Value the caller holds).
class VELMOR_CORE_EXPORT FormatArg {
public:
    enum class Kind : std::uint8_t {
        Signed,         // integers, bool, enums with a signed underlying type
        Unsigned,       // unsigned integers, char16_t, char32_t, QChar
        Real,           // double, float
        String,         // const QString*
        StringView,     // const QStringView*
        Latin1,         // const QLatin1StringView*
        Utf16,          // const char16_t*, null-terminated, may be null
        OptionalString, // const std::optional<QString>*; nullopt prints "(null)"
        CString,        // const char*, null-terminated UTF-8, may be null
        Pointer,
        Object,
        Value,
    };

    FormatArg(bool b)
        : m_kind(Kind::Signed),
          m_size(sizeof(bool)),
          m_int(b ? 1 : 0)
    {}
    template <std::signed_integral T>
    FormatArg(T i)
        : m_kind(Kind::Signed),
          m_size(sizeof(T)),
          m_int(static_cast<std::int64_t>(i))
    {}
    template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>) FormatArg(T u)
        : m_kind(Kind::Unsigned),
          m_size(sizeof(T)),
          m_uint(static_cast<std::uint64_t>(u))
    {}
    template <class E>
    requires std::is_enum_v<E> FormatArg(E e)
        : FormatArg(static_cast<std::underlying_type_t<E>>(e))
    {}
    FormatArg(QChar c)
        : m_kind(Kind::Unsigned),
          m_size(sizeof(char16_t)),
          m_uint(c.unicode())
    {}
    FormatArg(double d)
        : m_kind(Kind::Real),
          m_real(d)
    {}
    FormatArg(float f)
        : m_kind(Kind::Real),
          m_real(f)
    {}

    FormatArg(const QString& s)
        : m_kind(Kind::String),
          m_string(&s)
    {}
    FormatArg(QString&&) = delete;
    FormatArg(const QStringView& s)
        : m_kind(Kind::StringView),
          m_stringView(&s)
    {}
    FormatArg(QStringView&&) = delete;
    FormatArg(const QLatin1StringView& s)
        : m_kind(Kind::Latin1),
          m_latin1(&s)
    {}
    FormatArg(QLatin1StringView&&) = delete;
    FormatArg(const std::optional<QString>& s)
        : m_kind(Kind::OptionalString),
          m_optional(&s)
    {}
    FormatArg(std::optional<QString>&&) = delete;
    FormatArg(const char16_t* s)
        : m_kind(Kind::Utf16),
          m_utf16(s)
    {}
    FormatArg(const char* s)
        : m_kind(Kind::CString),
          m_cstring(s)
    {}

    FormatArg(const void* p)
        : m_kind(Kind::Pointer),
          m_pointer(p)
    {}
    FormatArg(std::nullptr_t)
        : m_kind(Kind::Pointer),
          m_pointer(nullptr)
    {}
    FormatArg(const Object* o)
        : m_kind(Kind::Object),
          m_object(o)
    {}
    FormatArg(Object* o)
        : m_kind(Kind::Object),
          m_object(o)
    {}
    template <class T>
    requires std::derived_from<T, Object> FormatArg(const T* o)
        : m_kind(Kind::Object),
          m_object(o)
    {}
    template <class T>
    requires std::derived_from<T, Object> FormatArg(const std::shared_ptr<T>& o)
        : m_kind(Kind::Object),
          m_object(o.get())
    {}
    template <class T>
    FormatArg(std::shared_ptr<T>&&) = delete;
    FormatArg(const Value& v)
        : m_kind(Kind::Value),
          m_value(&v)
    {}
    FormatArg(Value&&) = delete;

    Kind kind() const { return m_kind; }
    // The size in bytes of the integer the caller passed (Signed and Unsigned), so that a
    // negative int given to "%x" prints 32 bits and a negative long long 64, as in C.
    int integerSize() const { return m_size; }
    std::int64_t signedValue() const { return m_int; }
    std::uint64_t unsignedValue() const { return m_uint; }
    double realValue() const { return m_real; }
    const QString& stringValue() const { return *m_string; }
    QStringView stringViewValue() const { return *m_stringView; }
    QLatin1StringView latin1Value() const { return *m_latin1; }
    const std::optional<QString>& optionalStringValue() const { return *m_optional; }
    const char16_t* utf16Value() const { return m_utf16; }
    const char* cstringValue() const { return m_cstring; }
    const void* pointerValue() const { return m_pointer; }
    const Object* objectValue() const { return m_object; }
    const Value& valueValue() const { return *m_value; }

private:
    Kind m_kind;
    std::uint8_t m_size = sizeof(void*);
    union {
        std::int64_t m_int;
        std::uint64_t m_uint;
        double m_real;
        const QString* m_string;
        const QStringView* m_stringView;
        const QLatin1StringView* m_latin1;
        const std::optional<QString>* m_optional;
        const char16_t* m_utf16;
        const char* m_cstring;
        const void* m_pointer;
        const Object* m_object;
        const Value* m_value;
    };
};

static_assert(std::is_trivially_copyable_v<FormatArg> && sizeof(FormatArg) == 16,
              "an argument list must stay a plain array of small values");

// The argument list object of the format routines (the "...v" forms). It refers to the
// caller's arguments, which must outlive the call.
using FormatArgs = std::span<const FormatArg>;

// Fills a Cocoa-style format in one pass.
//
// Conversions: %@ (an object's description; a QString or string Value as it is; nil
// prints "(null)"), %d %i (signed), %u %x %X %o (unsigned), %c %C (character), %s %S
// (text), %f %F %e %E %g %G %a %A (real), %p ("0x" and lower-case hex), %%. Flags
// "-+ #0'", width and precision (also "*" and "*n$", taking integer arguments) and
// positional arguments ("%2$@") are understood. Length modifiers (hh h l ll q L z j t)
// are accepted; the argument's own type decides how it is read, except that h and hh
// truncate to 16 and 8 bits as C does.
//
// An argument of another kind than the conversion is converted: a string's leading
// number for the numeric conversions, a number's text for the text conversions, an
// integer's value for the real ones. A conversion that is unknown (including "%n") or
// whose arguments are missing is copied through literally and uses no argument. A
// positional conversion moves the next sequential argument past the highest one used.
//
// Without a locale, numbers use "." and no grouping; with one, its decimal point and,
// with the "'" flag, its digit grouping. Widths and precisions are limited to 2^20.
//
// The QString forms return the format itself (shared, nothing allocated) when it holds no
// '%'; the QStringView forms take formats written as u"..." literals.
VELMOR_CORE_EXPORT QString formatv(const QString& format, FormatArgs args);
VELMOR_CORE_EXPORT QString formatv(const QLocale& locale, const QString& format, FormatArgs args);
VELMOR_CORE_EXPORT QString formatv(QStringView format, FormatArgs args);
VELMOR_CORE_EXPORT QString formatv(const QLocale& locale, QStringView format, FormatArgs args);

// Turns a variadic call into an argument-list call: the arguments are wrapped as
// FormatArgs on the caller's stack and handed to `fn`, which must not keep them. Every
// variadic form of a format routine goes through here.
template <class F, class... A>
decltype(auto) withFormatArgs(F&& fn, const A&... args)
{
    if constexpr (sizeof...(A) == 0) {
        return fn(FormatArgs{});
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return fn(FormatArgs(list));
    }
}

template <class... A>
QString format(const QString& fmt, const A&... args)
{
    return withFormatArgs([&](FormatArgs list) { return formatv(fmt, list); }, args...);
}

template <class... A>
QString format(QStringView fmt, const A&... args)
{
    return withFormatArgs([&](FormatArgs list) { return formatv(fmt, list); }, args...);
}

template <class... A>
QString formatWithLocale(const QLocale& locale, const QString& fmt, const A&... args)
{
    return withFormatArgs([&](FormatArgs list) { return formatv(locale, fmt, list); }, args...);
}

template <class... A>
QString formatWithLocale(const QLocale& locale, QStringView fmt, const A&... args)
{
    return withFormatArgs([&](FormatArgs list) { return formatv(locale, fmt, list); }, args...);
}

} // namespace velmor
