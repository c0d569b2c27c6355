#pragma once

// The order of found contacts: the likelier contact first, ties by name without regard
// to letter case.

#include "contacts/ContactSearchRequest.h"

class CallPointsProvider;

// Sorts in place. Each contact's likeliness is summed once, not at every comparison, so
// that long lists sort quickly.
void sortByCallLikeliness(ContactList& contacts, const CallPointsProvider& points);

// Sorts in place and selects each contact's most likely number.
void sortByCallLikelinessSelectingNumbers(ContactList& contacts, const CallPointsProvider& points);

// Puts the `leading` likeliest contacts first, in the order and with the numbers that
// sortByCallLikelinessSelectingNumbers() gives them; the others follow in their former
// order, their numbers not selected. Sorting those afterwards gives the whole list's
// order: a long list is ranked as far as it is shown.
void sortLeadingByCallLikelinessSelectingNumbers(ContactList& contacts, const CallPointsProvider& points, qsizetype leading);

// Reads no points: every number counts as never dialled.
const CallPointsProvider& noCallPoints();
