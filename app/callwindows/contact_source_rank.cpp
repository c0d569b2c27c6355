/*
 * Looks up a contact's rank through its data source, and gives none when the contact has no
 * source.
 */
#include "callwindows/contact_source_rank.h"

#include "contacts/Contact.h"
#include "contacts/ContactDataSource.h"

std::optional<std::uint64_t> searchResultsPriorityOfContact(const Contact& contact)
{
    if (const std::shared_ptr<ContactDataSource>& source = contact.dataSource())
        return static_cast<std::uint64_t>(source->searchResultsPriority());
    return std::nullopt;
}
