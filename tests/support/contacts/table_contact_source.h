#pragma once

// A contact source for tests: it answers from a table of contacts and can be made slow
// (each search waits at a gate the test opens), fail (abort), throw, return without an
// answer, or need a connection (the test then plays the connection's events).

#include "contacts/Contact.h"
#include "contacts/ContactDataSource.h"
#include "contacts/ContactSearchController.h"

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace velmor::test {

// Lets search threads through one at a time, as the test releases them.
class SearchGate {
public:
    void pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_permits > 0; });
        --m_permits;
        --m_waiting;
    }
    void release(int count = 1)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_permits += count;
        }
        m_changed.notify_all();
    }
    int waiting() const
    {
        const std::lock_guard lock(m_mutex);
        return m_waiting;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;
    int m_permits = 0;
};

class TableContactSource : public ContactDataSource {
public:
    enum class Outcome { Answer, Abort, Throw, NoAnswer };

    static std::shared_ptr<TableContactSource> make(const QString& name, const std::shared_ptr<ContactSearchController>& controller,
                                                    bool needsConnection = false)
    {
        auto source = std::make_shared<TableContactSource>();
        source->initWithUniqueName(name, controller);
        if (!needsConnection) {
            source->m_dataSourceRequiresConnection = false;
            source->m_dataSourceConnected = true;
        }
        return source;
    }

    // A contact of this source: name, organisation and numbers ("work:555 1234").
    std::shared_ptr<Contact> addContact(const QString& name, const QString& organisation = QString(), const QStringList& numbers = {})
    {
        QList<std::shared_ptr<PhoneNumber>> phoneNumbers;
        for (const QString& n : numbers) {
            const QString type = n.section(u':', 0, 0) == u"fax" ? kNumberTypeWorkFax : kNumberTypeWork;
            phoneNumbers.append(PhoneNumber::phoneNumberWithNumber(n.section(u':', 1), type));
        }
        auto contact = Contact::contactWithNameOrganisationNumbersUserInputUidSourceTypeDataSource(
            name, organisation, phoneNumbers, std::nullopt, uniqueName() + u'/' + name, ContactSourceLDAP, shared_from_this());
        table.append(contact);
        return contact;
    }

    // ---- Set by the test before searching
    ContactList table;
    std::atomic<bool> slow = false;
    std::atomic<Outcome> outcome = Outcome::Answer;
    std::atomic<bool> complete = true;
    bool parametersValid = true;
    SearchGate gate;
    // The system cannot start search threads.
    std::atomic<bool> threadsFail = false;
    // What the source makes of a typed word before it searches it; null: the word as typed.
    std::function<QString(const QString&)> escape;

    // ---- What happened
    QStringList searches() const
    {
        const std::lock_guard lock(m_mutex);
        return m_searches;
    }
    int connectCalls = 0;
    int disconnectCalls = 0;

    // The same words the source's own search matches: each is in the name or the organisation.
    bool contactMatchesSearchStrings(Contact& contact, const QStringList& strings) override
    {
        return std::all_of(strings.cbegin(), strings.cend(), [&](const QString& s) { return contactMatchesSearchString(contact, s); });
    }
    bool contactMatchesSearchString(Contact& contact, const QString& string) override
    {
        return contact.name().value_or(QString()).contains(string, Qt::CaseInsensitive) ||
               contact.organisation().value_or(QString()).contains(string, Qt::CaseInsensitive);
    }

    QString escapedSearchStringFrom(const QString& string) override { return escape ? escape(string) : string; }

    bool connectionParametersAreValid() override { return parametersValid; }
    void connect() override
    {
        ++connectCalls;
        m_dataSourceConnecting = true;
        if (outcome == Outcome::Throw)
            throw std::runtime_error("no route to the directory");
    }
    void disconnect() override
    {
        ++disconnectCalls;
        m_dataSourceConnected = false;
    }

    // Plays the connection's events as a connecting thread would.
    void connected() { connectionEstablished(); }
    void notConnected() { connectionNotEstablished(); }

protected:
    void startSearchThread(std::function<void()> body) override
    {
        if (threadsFail)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        ContactDataSource::startSearchThread(std::move(body));
    }
    void backgroundSearchForContactsMatchingStrings(const QStringList& strings) override
    {
        const Outcome planned = record(QStringLiteral("words:") + strings.join(u'+'));
        ContactSearchResult result;
        result.searchStrings = strings;
        result.resultsAreComplete = complete;
        for (const auto& contact : table) {
            if (contactMatchesSearchStrings(*contact, strings))
                result.foundContacts.append(contact->copy());
        }
        end(planned, [&] { searchForContactsMatchingStringsCompleted(result); });
    }
    void backgroundSearchForContactsWithPhoneNumber(const ContactSearchResult& argument) override
    {
        const Outcome planned = record(QStringLiteral("number:") + *argument.phoneNumber);
        ContactSearchResult result = argument;
        result.resultsAreComplete = complete;
        for (const auto& contact : table) {
            if (contact->containsNumberWithSuffix(argument.phoneNumber))
                result.foundContacts.append(contact->copy());
        }
        end(planned, [&] { searchForContactsWithPhoneNumberCompleted(result); });
    }

private:
    // Notes the search and waits at the gate of a slow source; the outcome is the one set
    // when the search began.
    Outcome record(const QString& search)
    {
        const Outcome planned = outcome;
        {
            const std::lock_guard lock(m_mutex);
            m_searches.append(search);
        }
        if (slow)
            gate.pass();
        return planned;
    }
    void end(Outcome planned, const std::function<void()>& deliver)
    {
        switch (planned) {
        case Outcome::Answer: handOverToMainThread(deliver); break;
        case Outcome::Abort: handOverToMainThread([this] { searchAborted(); }); break;
        case Outcome::Throw: throw std::runtime_error("directory went away");
        case Outcome::NoAnswer: break;
        }
    }

    mutable std::mutex m_mutex;
    QStringList m_searches;
};

} // namespace velmor::test
