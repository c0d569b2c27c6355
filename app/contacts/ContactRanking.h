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

// Reads no points: every number counts as never dialled.
const CallPointsProvider& noCallPoints();
