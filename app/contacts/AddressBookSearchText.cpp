/*
 * Lays the searched fields of a person list into one folded text and finds all persons matching a
 * string in a forward scan. The constructor goes over the persons twice: first to decide who is
 * held and to add up the lengths, then to write the fields and note where each person begins. Both
 * passes must choose the same persons and fields, or the writing would not fit the measured text.
 * personsContaining() uses the noted starts to turn match positions back into person indexes.
 */
#include "contacts/AddressBookSearchText.h"
#include "contacts/case_insensitive_text.h"

#include "system/vcard/vcard_person.h"

#include <algorithm>
#include <string_view>

namespace {

bool isPlain(const QString& text)
{
    const auto* const begin = reinterpret_cast<const char16_t*>(text.constData());
    return std::none_of(begin, begin + text.size(), [](char16_t c) { return !isAscii(c); });
}

// The fields the typed search looks in; a missing one is no field. Stops at the first
// field for which `visit` returns true, and returns whether it did.
template <class Visit>
bool forEachField(const velmor::VCardPerson& person, Visit&& visit)
{
    for (const QString* field : {&person.title, &person.firstName, &person.middleName, &person.lastName, &person.suffix}) {
        if (visit(*field))
            return true;
    }
    for (const std::optional<QString>* field : {&person.nickname, &person.maidenName, &person.organization}) {
        if (*field && visit(**field))
            return true;
    }
    for (const QString& email : person.emails) {
        if (visit(email))
            return true;
    }
    return false;
}

} // namespace

AddressBookSearchText::AddressBookSearchText(const QList<velmor::VCardPerson>& persons, const AddressBookSearchText* earlier,
                                             const std::vector<qsizetype>& earlierIndexes)
{
    constexpr std::size_t none = std::size_t(-1);
    // Gives the person's index in `earlier`, or `none` when there is no earlier text, the mapping
    // is too short or negative there, or it points beyond the earlier persons. Such a person is
    // read from its fields.
    auto earlierIndex = [&](qsizetype person) {
        const auto at = static_cast<std::size_t>(person);
        if (!earlier || at >= earlierIndexes.size() || earlierIndexes[at] < 0)
            return none;
        const auto index = static_cast<std::size_t>(earlierIndexes[at]);
        return index < earlier->m_holds.size() ? index : none;
    };
    // Sized first, then written in place: the text of a large store is made while the
    // first letter typed waits for it.
    m_holds.reserve(static_cast<std::size_t>(persons.size()));
    std::size_t length = 0;
    for (qsizetype i = 0; i < persons.size(); ++i) {
        // A person that was not held earlier is not held now either; its stretch is empty and adds
        // 0 to the length.
        if (const std::size_t same = earlierIndex(i); same != none) {
            m_holds.push_back(earlier->m_holds[same]);
            length += earlier->m_starts[same + 1] - earlier->m_starts[same];
            continue;
        }
        bool plain = true;
        std::size_t personLength = 0;
        forEachField(persons.at(i), [&](const QString& field) {
            plain = plain && isPlain(field);
            // Each field counts one more for its NUL, even an empty one: "Ann" and "Lee" with
            // empty title, middle name and suffix, and nothing else, take 1 + 4 + 1 + 4 + 1 = 11.
            personLength += static_cast<std::size_t>(field.size()) + 1;
            return false;
        });
        m_holds.push_back(plain ? 1 : 0);
        if (plain)
            length += personLength;
    }
    m_text.resize(length);
    m_starts.reserve(static_cast<std::size_t>(persons.size()) + 1);
    char16_t* out = m_text.data();
    for (qsizetype i = 0; i < persons.size(); ++i) {
        // A person not held gets a start too, equal to the next one's, so that starts and persons
        // keep the same indexes.
        m_starts.push_back(static_cast<std::size_t>(out - m_text.data()));
        if (const std::size_t same = earlierIndex(i); same != none) {
            out = std::copy(earlier->m_text.cbegin() + static_cast<std::ptrdiff_t>(earlier->m_starts[same]),
                            earlier->m_text.cbegin() + static_cast<std::ptrdiff_t>(earlier->m_starts[same + 1]), out);
            continue;
        }
        if (!m_holds[static_cast<std::size_t>(i)])
            continue;
        forEachField(persons.at(i), [&](const QString& field) {
            // A NUL within a field does no harm: no searched string holds one.
            const auto* const begin = reinterpret_cast<const char16_t*>(field.constData());
            out = std::transform(begin, begin + field.size(), out, foldedAscii);
            *out++ = u'\0';
            return false;
        });
    }
    // The end of the text closes the last person's stretch, so a match there also finds a start
    // above it.
    m_starts.push_back(m_text.size());
}

bool AddressBookSearchText::personContains(const velmor::VCardPerson& person, const QString& string)
{
    return forEachField(person, [&](const QString& field) { return containsIgnoringCase(field, string); });
}

bool AddressBookSearchText::canSearch(const QString& string)
{
    const auto* const begin = reinterpret_cast<const char16_t*>(string.constData());
    // A NUL in the string could match across the end of one field into the next.
    return !string.isEmpty() && std::none_of(begin, begin + string.size(), [](char16_t c) { return !isAscii(c) || c == u'\0'; });
}

std::vector<char> AddressBookSearchText::personsContaining(const QString& string) const
{
    std::u16string needle;
    needle.reserve(static_cast<std::size_t>(string.size()));
    const auto* const begin = reinterpret_cast<const char16_t*>(string.constData());
    std::transform(begin, begin + string.size(), std::back_inserter(needle), foldedAscii);

    std::vector<char> found(m_holds.size(), 0);
    const std::u16string_view text(m_text);
    std::size_t at = 0;
    while ((at = text.find(needle, at)) != std::u16string_view::npos) {
        // The person whose fields hold the match; one match is enough, so the scan goes on
        // with the next person.
        const auto next = std::upper_bound(m_starts.cbegin(), m_starts.cend(), at);
        // With starts 0, 11, 11, 20 a match at 12 has 20 (entry 3) as the next start, so person 2
        // is flagged; person 1, with an empty stretch, is passed over. The scan then goes on at
        // 20.
        found[static_cast<std::size_t>(next - m_starts.cbegin() - 1)] = 1;
        at = *next;
    }
    return found;
}
