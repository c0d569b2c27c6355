/*
 * Turns a list of contacts into keyed-archive bytes and back. Writing wraps the contacts as items
 * of one root array; reading gives the unarchiver a table of decode functions, then walks that
 * array with a callback that collects contacts and decides when to stop. Trouble with single
 * entries is gathered in `skipped` and becomes an `error` only when no contact was read.
 */
#include "contacts/contact_history_archive.h"

velmor::KeyedUnarchiver::DecodeFunctions contactArchiveClasses()
{
    // A contact reaches its numbers through its services, so the nested classes are listed too.
    return {
        {QStringLiteral("Contact"), &Contact::decodeFromArchive},
        {QStringLiteral("RemoteTelephonyService"), &RemoteTelephonyService::decodeFromArchive},
        {QStringLiteral("PhoneNumber"), &PhoneNumber::decodeFromArchive},
    };
}

QByteArray archiveContacts(const QList<std::shared_ptr<Contact>>& contacts, QString* error)
{
    // The items are made from bare pointers; `contacts` keeps the objects alive until the encoding
    // is done.
    QList<velmor::ArchiveItem> items;
    items.reserve(contacts.size());
    for (const auto& contact : contacts)
        items.append(velmor::ArchiveItem::object(contact.get()));
    return velmor::KeyedArchiver::archivedDataWithRootObject(velmor::ArchiveItem::array(std::move(items)), error);
}

UnarchivedContacts unarchiveNewestContacts(const QByteArray& data, qsizetype limit)
{
    UnarchivedContacts read;
    velmor::KeyedUnarchiver unarchiver(data, contactArchiveClasses());
    if (!unarchiver.isValid()) {
        read.error = unarchiver.error();
        return read;
    }
    const QString root = QStringLiteral("root");
    if (!unarchiver.containsValueForKey(root)) {
        read.error = QStringLiteral("the archive has no root object");
        return read;
    }
    QStringList notContacts;
    qsizetype next = 0; // the entry after the last one read
    QString problem;
    const std::optional<qsizetype> entries = unarchiver.decodeArrayForKey(
        root,
        [&](qsizetype i, const velmor::ArchivedObject& element) {
            // Set before the type check, so that an entry which is no contact still counts as
            // read.
            next = i + 1;
            if (auto contact = element.objectAs<Contact>())
                read.contacts.append(std::move(contact));
            else
                notContacts.append(QStringLiteral("entry %1 of the history is no contact").arg(i));
            return limit < 0 || read.contacts.size() < limit;
        },
        &problem);
    if (!entries) {
        read.error = QStringLiteral("the archive's root is no array of contacts: ") + problem;
        return read;
    }
    // With 10 entries, a limit of 3 and entry 1 no contact, reading stops after entry 3: `next` is
    // 4 and 6 stay unread. A negative limit never equals the size, which leaves 0.
    read.entries = *entries;
    // Entries that could not be read at all are noted by the unarchiver as it passes them.
    read.unread = read.contacts.size() == limit ? *entries - next : 0;
    // The unarchiver's notes come first, so the list does not follow entry order.
    read.skipped = unarchiver.skipped() + notContacts;
    // Records that are there but of which none reads back: the file is damaged, not empty.
    if (read.contacts.isEmpty() && !read.skipped.isEmpty())
        read.error = QStringLiteral("none of its %1 records can be read").arg(read.skipped.size());
    return read;
}

QList<std::shared_ptr<Contact>> unarchiveContacts(const QByteArray& data, QString* error, QStringList* skipped)
{
    UnarchivedContacts read = unarchiveNewestContacts(data, -1);
    if (error)
        *error = read.error;
    // Filled in even when the reading failed, so the caller can see which records were at fault.
    if (skipped)
        *skipped = read.skipped;
    if (!read.error.isEmpty())
        return {};
    return std::move(read.contacts);
}
