#pragma once

// Call histories crafted against the history reader: valid contacts among entries and
// records that refer many times to a few large objects. The property-list writer stores
// equal values once, so a mebibyte of text referred to a thousand times takes a mebibyte
// of the file.

#include "contacts/contact_history_archive.h"

#include "core/property_list.h"

#include <QStringList>

#include <functional>

namespace velmor::test {

// The archive of contacts named `names`, each with one number, opened up for editing.
class CraftedHistory {
public:
    explicit CraftedHistory(const QStringList& names)
    {
        QList<std::shared_ptr<Contact>> contacts;
        for (qsizetype i = 0; i < names.size(); ++i) {
            auto contact = std::make_shared<Contact>();
            contact->initWithName(names.at(i), QStringLiteral("Acme"), std::nullopt, QStringLiteral("uid-%1").arg(i), ContactSourceLDAP,
                                  nullptr);
            contact->addNumber(
                PhoneNumber::phoneNumberWithNumber(QStringLiteral("+1 555 01%1").arg(i, 2, 10, QLatin1Char('0')), kNumberTypeWork));
            contacts.append(contact);
        }
        const std::optional<Value> archive = PropertyList::read(archiveContacts(contacts));
        m_archive = archive.value_or(Value()).dictionary();
        m_objects = m_archive.value(QStringLiteral("$objects")).array();
        m_root = m_archive.value(QStringLiteral("$top")).value(QStringLiteral("root"));
        m_contacts = m_objects.at(index(m_root)).value(QStringLiteral("NS.objects")).array();
    }

    static Value uid(std::int64_t index) { return Value(Dictionary{{QStringLiteral("CF$UID"), index}}); }
    static std::int64_t index(const Value& uid) { return uid.value(QStringLiteral("CF$UID")).integer(); }

    // The references of the valid contacts, in their order.
    const Array& contacts() const { return m_contacts; }
    // A new object of "$objects"; its reference.
    Value add(Value object)
    {
        m_objects.append(std::move(object));
        return uid(m_objects.size() - 1);
    }
    // The record a reference names, for changing.
    Value& record(const Value& reference) { return m_objects[index(reference)]; }
    // A new contact record like the first valid one, `edit`ed.
    Value addContact(const std::function<void(Dictionary&)>& edit)
    {
        Dictionary record = m_objects.at(index(m_contacts.first())).dictionary();
        edit(record);
        return add(Value(record));
    }

    // The archive with `entries` as the root array's elements.
    QByteArray bytes(const Array& entries) const
    {
        Array objects = m_objects;
        objects[index(m_root)] = m_objects.at(index(m_root)).inserting(QStringLiteral("NS.objects"), Value(entries));
        return PropertyList::writeBinary(Value(m_archive).inserting(QStringLiteral("$objects"), Value(objects)));
    }

private:
    Dictionary m_archive;
    Array m_objects;
    Value m_root;
    Array m_contacts;
};

// A mebibyte of text (stored as ASCII), different for each `fill`.
inline QString mebibyteOfText(char fill = 'x')
{
    return QString(1 << 20, QLatin1Char(fill));
}

// Ada, Bo, Cy and Di, with 1,024 entries between Bo and Cy that are each a different
// object of the archive, all one mebibyte of text: about 1 MB.
inline QByteArray historyWithSharedTextEntries()
{
    CraftedHistory history({QStringLiteral("Ada"), QStringLiteral("Bo"), QStringLiteral("Cy"), QStringLiteral("Di")});
    const Value text(mebibyteOfText());
    Array entries{history.contacts().at(0), history.contacts().at(1)};
    for (int i = 0; i < 1024; ++i)
        entries.append(history.add(text));
    entries.append(history.contacts().at(2));
    entries.append(history.contacts().at(3));
    return history.bytes(entries);
}

// 1,024 contact records whose name, organisation and typed text are each one of two
// mebibytes of text, then Ada, Bo, Cy and Di: about 2 MB.
inline QByteArray historyWithSharedTextRecords()
{
    CraftedHistory history({QStringLiteral("Ada"), QStringLiteral("Bo"), QStringLiteral("Cy"), QStringLiteral("Di")});
    const Value texts[] = {history.add(Value(mebibyteOfText('x'))), history.add(Value(mebibyteOfText('y')))};
    Array entries;
    for (int i = 0; i < 1024; ++i) {
        const Value& text = texts[i % 2];
        entries.append(history.addContact([&](Dictionary& record) {
            for (const char* key : {"ContactName", "ContactOrganisation", "ContactUserInput"})
                record.insert(QString::fromLatin1(key), text);
        }));
    }
    entries.append(history.contacts());
    return history.bytes(entries);
}

} // namespace velmor::test
