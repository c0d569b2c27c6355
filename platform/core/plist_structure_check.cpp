#include "core/plist_structure_check.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velmor::plistcheck {

namespace {

// libplist copies an object for every reference to it. The tree it builds may hold this
// many times the file's objects (and at least the minimum) before the file counts as an
// attempt to exhaust memory.
constexpr std::uint64_t kTreeSizeFactor = 8;
constexpr std::uint64_t kMinTreeSizeLimit = std::uint64_t{1} << 20;

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// The binary layout: "bplist00", the objects, the offset table, a 32-byte trailer.
class BinaryLayout {
public:
    explicit BinaryLayout(const QByteArray& bytes)
        : m_data(reinterpret_cast<const unsigned char*>(bytes.constData())), m_size(static_cast<std::uint64_t>(bytes.size()))
    {
    }

    bool readTrailer(QString* error)
    {
        constexpr std::uint64_t kHeader = 8, kTrailer = 32;
        if (m_size < kHeader + kTrailer + 1)
            return fail(error, QStringLiteral("the binary property list is truncated"));
        const std::uint64_t t = m_size - kTrailer;
        m_offsetSize = m_data[t + 6];
        m_refSize = m_data[t + 7];
        m_objectCount = bigEndian(t + 8, 8);
        m_topObject = bigEndian(t + 16, 8);
        m_tableOffset = bigEndian(t + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            return fail(error, QStringLiteral("the binary property list has a bad trailer"));
        if (m_objectCount == 0 || m_topObject >= m_objectCount || m_tableOffset < kHeader || m_tableOffset >= t
            || m_objectCount > (t - m_tableOffset) / m_offsetSize)
            return fail(error, QStringLiteral("the binary property list has a bad offset table"));
        return true;
    }

    std::uint64_t objectCount() const { return m_objectCount; }
    std::uint64_t topObject() const { return m_topObject; }

    // Where an object starts; 0 when its offset lies outside the object area.
    std::uint64_t offsetOf(std::uint64_t object) const
    {
        const std::uint64_t offset = bigEndian(m_tableOffset + object * m_offsetSize, m_offsetSize);
        return offset >= 8 && offset < m_tableOffset ? offset : 0;
    }

    struct Container {
        bool isContainer = false;
        std::uint64_t refsAt = 0;
        std::uint64_t refCount = 0;
        std::uint64_t keyCount = 0; // the first references of a dictionary are its keys
    };

    // The references of an object that is an array, set or dictionary; false when they
    // do not lie inside the object area.
    bool container(std::uint64_t offset, Container& out) const
    {
        const unsigned kind = m_data[offset] >> 4;
        out = {};
        if (kind != 0xA && kind != 0xB && kind != 0xC && kind != 0xD)
            return true;
        out.isContainer = true;
        std::uint64_t count = 0, at = 0;
        if (!countAfterMarker(offset, count, at))
            return false;
        const std::uint64_t perEntry = kind == 0xD ? 2 : 1;
        const std::uint64_t room = (m_tableOffset - at) / m_refSize;
        if (count > room / perEntry)
            return false;
        out.refsAt = at;
        out.refCount = count * perEntry;
        out.keyCount = kind == 0xD ? count : 0;
        return true;
    }

    // False for a string object (ASCII or UTF-16) that overruns the object area or holds
    // a NUL character: libplist aborts on a dictionary key with one. Other objects pass.
    bool isUsableKey(std::uint64_t offset) const
    {
        const unsigned kind = m_data[offset] >> 4;
        if (kind != 0x5 && kind != 0x6)
            return true;
        std::uint64_t count = 0, at = 0;
        if (!countAfterMarker(offset, count, at))
            return false;
        const std::uint64_t unit = kind == 0x6 ? 2 : 1;
        if (count > (m_tableOffset - at) / unit)
            return false;
        for (std::uint64_t i = 0; i < count; ++i) {
            if (m_data[at + i * unit] == 0 && (unit == 1 || m_data[at + i * unit + 1] == 0))
                return false;
        }
        return true;
    }

    std::uint64_t ref(const Container& c, std::uint64_t index) const { return bigEndian(c.refsAt + index * m_refSize, m_refSize); }

private:
    // The count in an object's marker, or in the integer object that follows it when the
    // marker's low nibble is 0xF, and where the object's contents begin.
    bool countAfterMarker(std::uint64_t offset, std::uint64_t& count, std::uint64_t& at) const
    {
        count = m_data[offset] & 0xF;
        at = offset + 1;
        if (count != 0xF)
            return true;
        // An integer object: 0x1n and 2^n big-endian bytes.
        if (at >= m_tableOffset || (m_data[at] >> 4) != 0x1 || (m_data[at] & 0xF) > 3)
            return false;
        const unsigned width = 1u << (m_data[at] & 0xF);
        if (width > m_tableOffset - at - 1)
            return false;
        count = bigEndian(at + 1, width);
        at += 1 + width;
        return true;
    }

    std::uint64_t bigEndian(std::uint64_t at, unsigned width) const
    {
        std::uint64_t v = 0;
        for (unsigned i = 0; i < width; ++i)
            v = (v << 8) | m_data[at + i];
        return v;
    }

    const unsigned char* m_data;
    std::uint64_t m_size;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
    std::uint64_t m_objectCount = 0;
    std::uint64_t m_topObject = 0;
    std::uint64_t m_tableOffset = 0;
};

bool startsWithAt(const QByteArray& bytes, qsizetype at, const char* text)
{
    return QByteArrayView(bytes).sliced(at).startsWith(QByteArrayView(text));
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

bool checkBinary(const QByteArray& bytes, int maxDepth, QString* error)
{
    BinaryLayout layout(bytes);
    if (!layout.readTrailer(error))
        return false;

    // A depth-first walk with an explicit stack. Each object's height (the nesting below
    // and including it) and tree size (itself and everything below, shared objects
    // counted once per reference, as libplist copies them) are kept once known, so shared
    // objects are walked once and the walk stays linear however they are shared.
    enum State : std::uint8_t { Unseen, Open, Done };
    const std::uint64_t n = layout.objectCount();
    const std::uint64_t maxTreeSize = std::max<std::uint64_t>(kMinTreeSizeLimit, kTreeSizeFactor * n);
    struct Seen {
        std::uint64_t treeSize = 1;
        std::uint16_t height = 0;
        State state = Unseen;
        bool keyChecked = false;
    };
    std::vector<Seen> seen(n); // one allocation for all that is kept per object
    struct Frame {
        std::uint64_t object;
        BinaryLayout::Container refs;
        std::uint64_t next;
        int tallestChild;
        std::uint64_t size;
    };
    std::vector<Frame> stack;
    const auto tooLarge = [&] {
        return fail(error, QStringLiteral("the binary property list repeats its shared objects too often"));
    };

    // Opens an object: a scalar is done at once, a container goes on the stack.
    auto open = [&](std::uint64_t object) -> bool {
        const std::uint64_t offset = layout.offsetOf(object);
        if (offset == 0)
            return fail(error, QStringLiteral("the binary property list has an object outside its data"));
        BinaryLayout::Container c;
        if (!layout.container(offset, c))
            return fail(error, QStringLiteral("the binary property list has a container that overruns its data"));
        if (!c.isContainer) {
            seen[object].state = Done;
            if (!stack.empty() && ++stack.back().size > maxTreeSize)
                return tooLarge();
            return true;
        }
        if (static_cast<int>(stack.size()) >= maxDepth)
            return fail(error, QStringLiteral("the property list nests deeper than %1 levels").arg(maxDepth));
        seen[object].state = Open;
        stack.push_back({object, c, 0, 0, 1});
        return true;
    };

    if (!open(layout.topObject()))
        return false;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.refs.refCount) {
            const int h = f.tallestChild + 1;
            const std::uint64_t size = f.size;
            seen[f.object].state = Done;
            seen[f.object].height = static_cast<std::uint16_t>(h);
            seen[f.object].treeSize = size;
            stack.pop_back();
            if (!stack.empty()) {
                Frame& parent = stack.back();
                parent.tallestChild = std::max(parent.tallestChild, h);
                parent.size += size;
                if (parent.size > maxTreeSize)
                    return tooLarge();
            }
            continue;
        }
        const bool isKey = f.next < f.refs.keyCount;
        const std::uint64_t child = layout.ref(f.refs, f.next++);
        if (child >= n)
            return fail(error, QStringLiteral("the binary property list refers to a missing object"));
        if (isKey && !seen[child].keyChecked) {
            const std::uint64_t offset = layout.offsetOf(child);
            if (offset == 0 || !layout.isUsableKey(offset))
                return fail(error, QStringLiteral("the binary property list has a bad dictionary key"));
            seen[child].keyChecked = true;
        }
        switch (seen[child].state) {
        case Open:
            return fail(error, QStringLiteral("the binary property list contains itself"));
        case Done:
            if (static_cast<int>(stack.size()) + seen[child].height > maxDepth)
                return fail(error, QStringLiteral("the property list nests deeper than %1 levels").arg(maxDepth));
            f.tallestChild = std::max<int>(f.tallestChild, seen[child].height);
            f.size += seen[child].treeSize;
            if (f.size > maxTreeSize)
                return tooLarge();
            break;
        default:
            if (!open(child))
                return false;
        }
    }
    return true;
}

bool checkXmlNesting(const QByteArray& bytes, int maxDepth, QString* error)
{
    int depth = 0;
    const qsizetype size = bytes.size();
    for (qsizetype i = bytes.indexOf('<'); i >= 0 && i < size; i = bytes.indexOf('<', i + 1)) {
        if (startsWithAt(bytes, i, "<!--")) {
            const qsizetype end = bytes.indexOf("-->", i + 4);
            if (end < 0)
                break; // the XML reader reports it
            i = end + 2;
            continue;
        }
        if (startsWithAt(bytes, i, "<![CDATA[")) {
            const qsizetype end = bytes.indexOf("]]>", i + 9);
            if (end < 0)
                break;
            i = end + 2;
            continue;
        }
        qsizetype at = i + 1;
        const bool closing = at < size && bytes[at] == '/';
        if (closing)
            ++at;
        qsizetype nameEnd = at;
        while (nameEnd < size && isAsciiLetter(bytes[nameEnd]))
            ++nameEnd;
        const QByteArrayView name = QByteArrayView(bytes).sliced(at, nameEnd - at);
        if (name != "array" && name != "dict")
            continue;
        if (closing) {
            --depth;
            continue;
        }
        const qsizetype tagEnd = bytes.indexOf('>', nameEnd);
        if (tagEnd < 0)
            break;
        if (bytes[tagEnd - 1] == '/')
            continue; // <array/>
        if (++depth > maxDepth)
            return fail(error, QStringLiteral("the property list nests deeper than %1 levels").arg(maxDepth));
    }
    return true;
}

} // namespace velmor::plistcheck
