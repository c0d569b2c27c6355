#include "foundation/trace_snapshot.h"

#include "core/user_defaults.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace QKFoundation {

namespace {

const QLatin1StringView kTracePrefix("Trace");

bool isAscii(QUtf8StringView text)
{
    return std::all_of(text.begin(), text.end(), [](auto c) { return static_cast<unsigned char>(c) < 0x80; });
}

char16_t unitOf(QChar c)
{
    return c.unicode();
}

char16_t unitOf(char c)
{
    return static_cast<unsigned char>(c); // Latin-1
}

char16_t unitOf(QLatin1Char c)
{
    return c.unicode();
}

// A hash of a few code units: the length, the unit after "Trace" and the middle and last
// two units. It costs the same for every key, and the keys of one application differ in
// those places; a look-up compares the whole key anyway. Equal for a key in any encoding.
template <class View>
std::uint32_t hashUnits(View text)
{
    const auto size = static_cast<std::size_t>(text.size());
    std::uint64_t sample = size;
    if (size > 0) {
        const auto at = [&](std::size_t i) { return static_cast<std::uint64_t>(unitOf(text[static_cast<qsizetype>(i)])); };
        sample |= at(size - 1) << 16 | at(size / 2) << 32 | at(size > 5 ? 5 : 0) << 48;
        sample ^= at(size > 1 ? size - 2 : 0) << 8;
    }
    sample *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::uint32_t>(sample >> 32);
}

bool sameUnits(QStringView stored, QStringView key)
{
    return stored.size() == key.size() &&
           std::memcmp(stored.utf16(), key.utf16(), static_cast<std::size_t>(key.size()) * sizeof(char16_t)) == 0;
}

bool sameUnits(QStringView stored, QLatin1StringView key)
{
    return std::equal(stored.begin(), stored.end(), key.begin(), key.end(),
                      [](QChar a, char b) { return a.unicode() == unitOf(b); });
}

} // namespace

TraceSnapshot::TraceSnapshot(const velmor::Dictionary& defaults)
{
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        if (!it.key().startsWith(kTracePrefix, Qt::CaseSensitive))
            continue;
        Entry entry{it.key(), it.value().boolValue(), it.value().integerValue()};
        if (entry.on)
            m_activeKeys.append(entry.key);
        m_entries.push_back(std::move(entry));
    }

    std::size_t capacity = 8;
    while (capacity < 2 * m_entries.size())
        capacity *= 2;
    m_slots.resize(capacity);
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const std::uint32_t hash = hashUnits(QStringView(m_entries[i].key));
        std::size_t slot = hash & (capacity - 1);
        while (m_slots[slot].index >= 0)
            slot = (slot + 1) & (capacity - 1);
        m_slots[slot] = Slot{hash, static_cast<std::int32_t>(i)};
    }
}

template <class View>
const TraceSnapshot::Entry* TraceSnapshot::findUnits(View key) const
{
    const std::uint32_t hash = hashUnits(key);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const Slot& candidate = m_slots[slot];
        if (candidate.index < 0)
            return nullptr;
        const Entry& entry = m_entries[static_cast<std::size_t>(candidate.index)];
        if (candidate.hash == hash && sameUnits(entry.key, key))
            return &entry;
    }
}

const TraceSnapshot::Entry* TraceSnapshot::find(QAnyStringView key) const
{
    if (m_slots.empty())
        return nullptr;
    return key.visit([this](auto view) -> const Entry* {
        using View = decltype(view);
        if constexpr (std::is_same_v<View, QStringView> || std::is_same_v<View, QLatin1StringView>) {
            return findUnits(view);
        } else {
            // ASCII is the same text in Latin-1; anything else needs decoding first.
            if (isAscii(view))
                return findUnits(QLatin1StringView(view.data(), view.size()));
            const QString decoded = view.toString();
            return findUnits(QStringView(decoded));
        }
    });
}

TraceState& TraceState::shared()
{
    // Lives until the process ends: threads may log while static objects are destroyed.
    static TraceState* const state = new TraceState;
    return *state;
}

void TraceState::rebuild()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    rebuildLocked();
}

void TraceState::rebuildLocked()
{
    m_current = std::make_shared<const TraceSnapshot>(velmor::UserDefaults::standard().dictionaryRepresentation());
}

} // namespace QKFoundation
