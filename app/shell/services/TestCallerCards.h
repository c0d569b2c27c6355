#pragma once

// The caller cards that the preferences window's test button shows: four built-in sample
// callers on sample lines, in turn, so that long and short names, organisations and
// numbers can be looked at on a card. Main thread only.

#include "shell/services/CallerCardService.h"

#include "core/value.h"

#include <memory>

class TestCallerCards {
public:
    explicit TestCallerCards(std::shared_ptr<CallerCardService> cards)
        : m_cards(std::move(cards))
    {}

    // The card of press n (counting from 1 over the whole run): caller n mod 3 on line
    // n mod 4, with the uid "uid_<n mod 4>".
    static velmor::Dictionary cardForPress(int press);
    // Shows the next card.
    void showNext();

private:
    std::shared_ptr<CallerCardService> m_cards;
};
