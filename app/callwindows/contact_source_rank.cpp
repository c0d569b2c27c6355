#include "callwindows/contact_source_rank.h"

std::optional<std::uint64_t> searchResultsPriorityOfContact(const Contact&)
{
    return std::nullopt;
}
