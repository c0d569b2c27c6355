// The call-history reader over arbitrary bytes, with the program's own record classes
// (contacts, their lines and numbers): it may refuse the file or leave records out, with
// a reason, but never crashes, loops or takes memory beyond the file's worth. What it
// keeps is usable as the dial window uses it.
#include "contacts/contact_history_archive.h"

#include "fuzz_check.h"

using velmor::fuzz::check;

namespace {

void use(const UnarchivedContacts& read, qsizetype limit)
{
    check(read.error.isEmpty() || read.contacts.isEmpty());
    check(limit < 0 || read.contacts.size() <= limit);
    check(read.unread >= 0 && read.unread <= read.entries);
    for (const auto& contact : read.contacts) {
        check(contact != nullptr);
        contact->descriptionOfSelectedNumber();
        contact->selectNextNumberToLeft();
        contact->selectedNumber();
        contact->description();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = velmor::fuzz::bytesOf(data, size);
    // As the settings store reads it at start (the built-in limit), and whole.
    use(unarchiveNewestContacts(bytes, 15), 15);
    const UnarchivedContacts all = unarchiveNewestContacts(bytes, -1);
    use(all, -1);
    // What was read writes back.
    if (!all.contacts.isEmpty()) {
        QString error;
        const QByteArray written = archiveContacts(all.contacts, &error);
        check(!written.isEmpty() || !error.isEmpty());
    }
    return 0;
}
