#pragma once

// How a found contact's source ranks on the caller card (lower is better: the desktop's
// contacts 1, the directory 2).

#include <cstdint>
#include <optional>

class Contact;

// The rank of the source that found the contact; std::nullopt for a contact without a
// source, which ranks as a card without a rank.
std::optional<std::uint64_t> searchResultsPriorityOfContact(const Contact& contact);
