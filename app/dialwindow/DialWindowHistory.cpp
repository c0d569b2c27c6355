/*
 * Keeps the call history in m_calledContacts and serves it to the history table as its data
 * source. Row numbers are indexes into that list, so the table is reloaded after the list changes.
 * A change is followed by a write of the whole list through the preferences manager.
 */
#include "dialwindow/DialWindowController.h"
#include "dialwindow/dial_window_support.h"

#include "dialwindow/trace_keys.h"

#include "connections/PreferencesManager.h"
#include "connections/settings_keys.h"
#include "contacts/Contact.h"

#include "QKTelephony/QKTelephonyTraceKeys.h"

#include "foundation/QKLog.h"

using namespace velmor::settings;
using namespace velmor::trace;

// The call history: the contacts dialled last, newest first, and the list that shows them.

using namespace dialwindow;

// A contact equal to a listed one moves to the top instead of appearing twice. With a limit of 20
// and 20 entries, a new contact makes 21 and the last is dropped, while a listed one leaves the
// count at 20. Null is ignored.
void DialWindowController::addToCalledContacts(const std::shared_ptr<Contact>& contact)
{
    if (!contact)
        return;
    // The history holds its own copy, separate from the object the caller goes on using.
    const std::shared_ptr<Contact> entry = contact->copy();
    m_calledContacts.removeIf([&](const std::shared_ptr<Contact>& existing) { return existing && existing->isEqualToContact(*contact); });
    m_calledContacts.prepend(entry);
    if (m_calledContacts.size() > integerSetting(CalledContactListLimit))
        m_calledContacts.removeLast();
    if (m_calledContactsTableView) {
        m_calledContactsTableView->reloadData();
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"selecting row 0");
        m_calledContactsTableView->selectRow(0);
    }
    saveCalledContacts();
}

void DialWindowController::saveCalledContacts()
{
    m_environment->preferencesManager->saveCalledContacts(m_calledContacts);
}

// Null when no row is selected or the row lies outside the list.
std::shared_ptr<Contact> DialWindowController::selectedContactFromCalledContactsTable() const
{
    const qsizetype row = m_calledContactsTableView ? m_calledContactsTableView->selectedRow() : -1;
    return row >= 0 && row < m_calledContacts.size() ? m_calledContacts.at(row) : nullptr;
}

void DialWindowController::calledContactsTableViewDoubleClicked()
{
    QKLog::traceSelf(this, "calledContactsTableViewDoubleClicked", Trace5085).logUsingFormat(u"");
    // Held by its own pointer, so the contact stays alive even if dialling replaces its entry in
    // the history.
    const std::shared_ptr<Contact> entry = selectedContactFromCalledContactsTable();
    if (!entry)
        return;
    setLastCalledContact(entry, false);
    QKLog::traceSelf(this, "calledContactsTableViewDoubleClicked", TraceOutboundCalls).logUsingFormat(u"");
    makeCallToContact(entry);
    entry->selectLastCalledNumber();
    saveCalledContacts();
}

qsizetype DialWindowController::numberOfRowsInTableView(const ContactTableView&) const
{
    return m_calledContacts.size();
}

QString DialWindowController::tableViewObjectValueForRow(const ContactTableView&, qsizetype row) const
{
    if (row < 0 || row >= m_calledContacts.size())
        return {};
    return m_calledContacts.at(row)->descriptionOfSelectedNumber().value_or(QString());
}

std::shared_ptr<Contact> DialWindowController::contactTableViewContactForRow(const ContactTableView&, qsizetype row) const
{
    return row >= 0 && row < m_calledContacts.size() ? m_calledContacts.at(row) : nullptr;
}
