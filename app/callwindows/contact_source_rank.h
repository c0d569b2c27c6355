#pragma once

// How a found contact's source ranks on the caller card (lower is better: the desktop's
// contacts 1, the directory 2).

#include <cstdint>
#include <optional>

class Contact;

// Stand-in until the contact sources carry their rank: no source reports one yet, so a
// found contact is unranked (std::nullopt) and ranks as a card without a rank.
std::optional<std::uint64_t> searchResultsPriorityOfContact(const Contact& contact);
