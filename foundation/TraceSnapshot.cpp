#include "foundation/TraceSnapshot.h"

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

// The bit of the filter of keys that are on; the table's slots take the hash's low bits.
std::uint64_t filterBit(std::uint32_t hash)
{
    return std::uint64_t(1) << (hash >> 26);
}

// Calls fn with the key as UTF-16 or Latin-1 units: ASCII UTF-8 is the same text in
// Latin-1; anything else in UTF-8 is decoded first.
template <class Fn>
auto withUnits(QAnyStringView key, Fn&& fn)
{
    return key.visit([&fn](auto view) {
        using View = decltype(view);
        if constexpr (std::is_same_v<View, QStringView> || std::is_same_v<View, QLatin1StringView>) {
            return fn(view);
        } else {
            if (isAscii(view))
                return fn(QLatin1StringView(view.data(), view.size()));
            const QString decoded = view.toString();
            return fn(QStringView(decoded));
        }
    });
}

// Keys are a few dozen units: eight bytes at a time, inline, beats a call of memcmp.
bool sameUnits(QStringView stored, QStringView key)
{
    if (stored.size() != key.size())
        return false;
    const auto* a = reinterpret_cast<const unsigned char*>(stored.utf16());
    const auto* b = reinterpret_cast<const unsigned char*>(key.utf16());
    std::size_t left = static_cast<std::size_t>(key.size()) * sizeof(char16_t);
    for (; left >= 8; left -= 8, a += 8, b += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y)
            return false;
    }
    for (; left > 0; --left)
        if (*a++ != *b++)
            return false;
    return true;
}

bool sameUnits(QStringView stored, QLatin1StringView key)
{
    return std::equal(stored.begin(), stored.end(), key.begin(), key.end(), [](QChar a, char b) { return a.unicode() == unitOf(b); });
}

} // namespace

TraceSnapshot::TraceSnapshot(const velmor::Dictionary& defaults)
{
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        if (!it.key().startsWith(kTracePrefix, Qt::CaseSensitive))
            continue;
        Entry entry{it.key(), it.value().boolValue(), it.value().integerValue()};
        if (entry.on) {
            m_activeKeys.append(entry.key);
            m_onFilter |= filterBit(hashUnits(QStringView(entry.key)));
        }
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
const TraceSnapshot::Entry* TraceSnapshot::findUnits(View key, std::uint32_t hash) const
{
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
    return withUnits(key, [this](auto view) { return findUnits(view, hashUnits(view)); });
}

bool TraceSnapshot::isOn(QAnyStringView key) const
{
    if (m_onFilter == 0)
        return false;
    return withUnits(key, [this](auto view) {
        const std::uint32_t hash = hashUnits(view);
        if ((m_onFilter & filterBit(hash)) == 0)
            return false;
        const Entry* e = findUnits(view, hash);
        return e && e->on;
    });
}

TraceState& TraceState::shared()
{
    // Lives until the process ends: threads may log while static objects are destroyed.
    static TraceState* const state = new TraceState;
    return *state;
}

// What a thread read last. Reads on the thread nest (a line's arguments may log), so the
// cache is only replaced while no read of the thread uses it.
struct TraceState::ThreadCache {
    std::uint64_t generation = 0;
    std::shared_ptr<const TraceSnapshot> snapshot;
    int readers = 0;
    ~ThreadCache();
};

namespace {

// Set once the thread's cache is destroyed (at thread exit): a thread that logs after
// that, from a later destructor, reads without it. Trivially destructible, so it can
// always be read.
// The library is loaded with the program, so its few bytes of thread storage can be
// static: no look-up of the thread's block on every read.
[[gnu::tls_model("initial-exec")]] thread_local bool t_cacheGone = false;

} // namespace

TraceState::ThreadCache::~ThreadCache()
{
    t_cacheGone = true;
}

TraceState::ThreadCache* TraceState::threadCache()
{
    if (t_cacheGone)
        return nullptr;
    [[gnu::tls_model("initial-exec")]] thread_local ThreadCache cache;
    return &cache;
}

TraceState::Reading::Reading(TraceState& state)
{
    const std::uint64_t generation = state.m_generation.load(std::memory_order_acquire);
    if (ThreadCache* const cached = threadCache()) {
        ThreadCache& cache = *cached;
        if (cache.generation != generation || generation == 0) {
            if (cache.readers == 0)
                cache.snapshot = state.current(&cache.generation);
        }
        if (cache.snapshot && (cache.generation == generation || cache.readers == 0)) {
            ++cache.readers;
            m_cacheReaders = &cache.readers;
            m_snapshot = cache.snapshot.get();
            return;
        }
    }
    m_own = state.current(nullptr);
    m_snapshot = m_own.get();
}

std::shared_ptr<const TraceSnapshot> TraceState::current(std::uint64_t* generation)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_current)
        rebuildLocked();
    if (generation)
        *generation = m_generation.load(std::memory_order_relaxed);
    return m_current;
}

void TraceState::rebuild()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    rebuildLocked();
}

void TraceState::rebuildLocked()
{
    m_current = std::make_shared<const TraceSnapshot>(velmor::UserDefaults::standard().dictionaryRepresentation());
    m_generation.fetch_add(1, std::memory_order_release);
}

} // namespace QKFoundation
