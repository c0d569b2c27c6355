#pragma once

#include <QList>
#include <QString>

#include <string>
#include <vector>

namespace velmor {
struct VCardPerson;
}

// The searched fields of every person of one store snapshot (name parts, nickname, maiden
// name, e-mail addresses, organisation), folded to lower case and laid end to end in one
// text, each field closed by a NUL. Typing searches all of them for every new word: one
// scan through a contiguous text answers that much faster than a look at each field of
// each person, whose texts lie all over the heap.
//
// Only persons whose fields are all plain ASCII are in the text, so that ASCII folding is
// exactly the case-insensitive match; the others are left to the caller's field-by-field
// test, as are strings that are not plain ASCII. Immutable once built: any thread.
class AddressBookSearchText {
public:
    // The fields of each person that `earlierIndexes` (one per person, -1 for none) maps to
    // a person of `earlier` are taken from there: the same person of an earlier reading
    // (VCardSnapshot::previousIndexes()).
    explicit AddressBookSearchText(const QList<velmor::VCardPerson>& persons, const AddressBookSearchText* earlier = nullptr,
                                   const std::vector<qsizetype>& earlierIndexes = {});

    // Whether any searched field of the person contains `string` ignoring case, as Qt
    // compares: the test for a person the text does not hold, or a string it cannot search.
    static bool personContains(const velmor::VCardPerson& person, const QString& string);
    // Whether personsContaining() can answer for `string`: not empty, plain ASCII, no NUL.
    static bool canSearch(const QString& string);
    // Whether the person at that index is in the text (all its fields plain ASCII).
    bool holds(qsizetype person) const { return m_holds.at(static_cast<std::size_t>(person)) != 0; }
    // One flag per person: set for each person held whose fields contain `string` ignoring
    // case (the string must pass canSearch()); clear for every other person.
    std::vector<char> personsContaining(const QString& string) const;

private:
    std::u16string m_text;
    std::vector<std::size_t> m_starts; // where each person's fields begin; one more for the end
    std::vector<char> m_holds;
};
