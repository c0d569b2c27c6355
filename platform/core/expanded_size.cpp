#include "core/expanded_size.h"

#include <QHash>

#include <utility>

namespace velmor {

namespace {

// What a value writes, apart from where it stands: the indentation of its own level is
// one tab on each of its lines, added by whoever holds it.
struct Extent {
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0;
};

// Strings shorter than this are measured again wherever they stand: that is cheaper than
// looking them up.
constexpr qsizetype kRememberedString = 64;

class Measure {
public:
    explicit Measure(std::uint64_t limit)
        : m_cap(limit + 1 > limit ? limit + 1 : limit)
    {}

    std::uint64_t cap() const { return m_cap; }

    std::uint64_t add(std::uint64_t a, std::uint64_t b) const { return a >= m_cap || b >= m_cap - a ? m_cap : a + b; }

    Extent of(const Value& v)
    {
        switch (v.type()) {
        case Value::Type::Null: return {};
        case Value::Type::Bool: return line(v.boolean() ? 7 : 8); // <true/>, <false/>
        case Value::Type::Integer: return line(19 + 20);          // <integer></integer>, 20 digits at most
        case Value::Type::Real: return line(13 + 24);             // <real></real>
        case Value::Type::Date: return line(13 + 28);             // <date></date>, an 11-digit year and its sign
        case Value::Type::Data: return line(add(13, (static_cast<std::uint64_t>(v.bytes().size()) + 2) / 3 * 4));
        case Value::Type::String: return line(add(17, text(v.string())));
        case Value::Type::Array: return array(v.array());
        case Value::Type::Dictionary: return dictionary(v.dictionary());
        }
        return {};
    }

private:
    Extent line(std::uint64_t bytes) const { return {add(bytes, 1), 1}; }

    // Text as the XML writer writes it: UTF-8, with "&amp;", "&lt;", "&gt;", "&quot;" and
    // "&#13;".
    std::uint64_t text(const QString& s)
    {
        const bool remembered = s.size() >= kRememberedString;
        const std::pair<const void*, qsizetype> key{s.constData(), s.size()};
        if (remembered) {
            if (const auto it = m_strings.constFind(key); it != m_strings.constEnd())
                return *it;
        }
        std::uint64_t n = 0;
        for (const QChar c : s) {
            const char16_t u = c.unicode();
            if (u == u'"')
                n += 6;
            else if (u == u'&' || u == u'\r')
                n += 5;
            else if (u == u'<' || u == u'>')
                n += 4;
            else if (u < 0x80)
                n += 1;
            else if (u < 0x800 || QChar::isSurrogate(u))
                n += 2; // a pair is four bytes
            else
                n += 3;
        }
        n = add(n, 0);
        if (remembered)
            m_strings.insert(key, n);
        return n;
    }

    // Children stand one level deeper: a tab on each of their lines.
    void addChild(Extent& e, const Extent& child) const
    {
        e.bytes = add(e.bytes, add(child.bytes, child.lines));
        e.lines = add(e.lines, child.lines);
    }

    Extent array(const Array& a)
    {
        if (a.isEmpty())
            return line(8); // <array/>
        if (const auto it = m_containers.constFind(&a); it != m_containers.constEnd())
            return *it;
        Extent e{15 + 2, 2}; // <array>, </array>
        for (const Value& child : a) {
            if (e.bytes >= m_cap)
                break;
            addChild(e, of(child));
        }
        m_containers.insert(&a, e);
        return e;
    }

    Extent dictionary(const Dictionary& d)
    {
        if (d.isEmpty())
            return line(7); // <dict/>
        if (const auto it = m_containers.constFind(&d); it != m_containers.constEnd())
            return *it;
        Extent e{13 + 2, 2}; // <dict>, </dict>
        for (auto it = d.cbegin(); it != d.cend() && e.bytes < m_cap; ++it) {
            addChild(e, line(add(11, text(it.key())))); // <key></key>
            addChild(e, of(it.value()));
        }
        m_containers.insert(&d, e);
        return e;
    }

    const std::uint64_t m_cap;
    QHash<const void*, Extent> m_containers;
    QHash<std::pair<const void*, qsizetype>, std::uint64_t> m_strings;
};

} // namespace

std::uint64_t expandedSize(const Value& value, std::uint64_t limit)
{
    Measure measure(limit);
    const Extent e = measure.of(value);
    // The value stands inside <plist>: one tab on each of its lines.
    return measure.add(e.bytes, e.lines);
}

} // namespace velmor
