/*
 * Shows contact search results in a popup by the input field and lets the user pick one to dial.
 * An edit passes through controlTextDidChange, which starts a search; when results arrive,
 * newUserInputSearchResultsAreAvailable refills and places the list, then opens it if it is
 * closed. While it is open, doCommandBySelector turns keys into selection moves, a close or a
 * call. m_isCompletionWindowVisible decides what a key means, so showing and hiding go through
 * openCompletionWindow and closeCompletionWindow. Separately, a count of running searches drives
 * the spinner.
 */
#include "dialwindow/DialWindowController.h"
#include "dialwindow/dial_window_support.h"

#include "dialwindow/PhoneIconView.h"
#include "dialwindow/SearchSpinner.h"
#include "dialwindow/trace_keys.h"

#include "connections/settings_keys.h"
#include "dialwindow/settings_keys.h"
#include "contacts/Contact.h"
#include "contacts/ContactSearchController.h"
#include "contacts/trace_keys.h"

#include "QKTelephony/QKTelephonyTraceKeys.h"

#include "foundation/QKLog.h"

#include "ui/window_frame.h"

#include "core/frame_text.h"

#include <QScreen>

#include <algorithm>

using namespace velmor::settings;
using namespace velmor::trace;

// The completion list under the input field, and the spinner beside it that shows a
// search under way.

using namespace dialwindow;

void DialWindowController::openCompletionWindow()
{
    QKLog::traceSelf(this, "openCompletionWindow", TraceSearchVerbose).logUsingFormat(u"");
    // Row -1 means no selection, so a caller that wants a row marked must select it after this
    // call, as windowDidBecomeKey does.
    m_completionTableView->selectRow(-1);
    m_completionWindow->show();
    m_completionWindow->raise();
    m_isCompletionWindowVisible = true;
}

void DialWindowController::closeCompletionWindow()
{
    QKLog::traceSelf(this, "closeCompletionWindow", TraceSearchVerbose).logUsingFormat(u"");
    // The test lets the dialling methods close the list without asking whether the popup was ever
    // built; the flag is cleared either way.
    if (m_completionWindow)
        m_completionWindow->hide();
    m_isCompletionWindowVisible = false;
}

void DialWindowController::updateCompletionWindow()
{
    QKLog::traceSelf(this, "updateCompletionWindow", TraceSearchVerbose).logUsingFormat(u"");
    const std::size_t count = m_contactSearchController ? m_contactSearchController->currentUserInputSearchResultsCount() : 0;
    QKLog::forTraceKey(Trace5085).logUsingFormat(u"completionItemsCount=%d", static_cast<int>(count));
    m_completionTableView->reloadData();
    m_completionTableView->selectRow(0);
    // A closed popup always goes on to be placed, since the dial window may have moved since the
    // list was last shown.
    if (m_isCompletionWindowVisible && count == m_previousUserInputSearchResultsCount)
        return;
    // A negative setting is raised to 0 before the cast, since -1 as std::size_t would be a huge
    // limit.
    const auto maxRows = static_cast<std::size_t>(std::max<std::int64_t>(integerSetting(CompletionListDisplayMaxSize), 0));
    // 12 results under a limit of 8 give a popup 8 rows high; the limit touches the height, not
    // the table's rows.
    const std::size_t rows = std::min(count, maxRows);
    const auto tableRows = static_cast<int>(m_completionTableView->numberOfRows());
    QKLog::forTraceKey(Trace5085).logUsingFormat(
        u"completionTableViewRowCount=%d, newCompletionTableViewRowCount=%d, completionListDisplayMaxSize=%d", tableRows, tableRows,
        static_cast<int>(maxRows));
    QKLog::forTraceKey(Trace5085).logUsingFormat(u"newCompletionTableViewRowCount=%d", static_cast<int>(rows));
    const auto heightFor = [](std::size_t n) {
        // Spacing lies above, between and below the rows, so 3 rows take 3 row heights and 4
        // spacings; no rows take no height rather than one lone spacing.
        return n == 0 ? 0
                      : static_cast<int>(n) * ContactTableView::kRowHeight +
                            (static_cast<int>(n) + 1) * ContactTableView::kVerticalIntercellSpacing;
    };
    const QRect field(m_numberInputText->mapToGlobal(QPoint(0, 0)), m_numberInputText->size());
    QKLog::forTraceKey(Trace5085).logUsingFormat(
        u"popupFrame=%@", velmor::describeFrame(QRect(m_numberInputText->mapTo(m_dialWindow, QPoint(0, 0)), field.size())));
    QKLog::forTraceKey(Trace5085).logUsingFormat(u"dialWindowFrame=%@", velmor::describeFrame(velmor::windowFrameRect(*m_dialWindow)));
    // QRect::bottom() is the last pixel row inside the rectangle: a field with top 100 and height
    // 24 has bottom 123, and the popup starts at 124.
    QRect popup(field.x(), field.bottom() + 1, field.width() + 2, heightFor(rows));
    QKLog::forTraceKey(Trace5085).logUsingFormat(u"completionWindowFrame=%@", velmor::describeFrame(popup));
    // The fit is tested at the largest height the list may reach, not the present one, so the
    // popup does not jump from one side of the field to the other as the number of results
    // changes.
    const QRect fullSize(field.x(), field.bottom() + 1, field.width() + 2, heightFor(maxRows));
    QKLog::forTraceKey(Trace5085).logUsingFormat(u"maxCompletionWindowFrame=%@", velmor::describeFrame(fullSize));
    const QScreen* screen = m_dialWindow->screen();
    if (screen && !screen->availableGeometry().contains(fullSize)) {
        // With the field's top at 500 and a popup 120 high this gives 380, so the popup ends at
        // pixel row 499. The present height is used here, so a short list still touches the field.
        popup.moveTop(field.top() - popup.height()); // above the field
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"completionWindowFrame=%@", velmor::describeFrame(popup));
    }
    m_completionWindow->setGeometry(popup);
}

void DialWindowController::newUserInputSearchResultsAreAvailable()
{
    QKLog::traceSelf(this, "newUserInputSearchResultsAreAvailable", TraceSearchVerbose).logUsingFormat(u"");
    if (!m_completionWindow)
        return;
    updateCompletionWindow();
    if (!m_isCompletionWindowVisible) {
        openCompletionWindow();
        // Opening clears the selection; the list shows its first row selected once filled.
        m_completionTableView->selectRow(-1);
    }
}

void DialWindowController::contactCompletionEntrySelected()
{
    const qsizetype row = m_completionTableView->selectedRow();
    if (row < 0 || !m_contactSearchController)
        return;
    const std::shared_ptr<Contact> result = m_contactSearchController->currentUserInputSearchResultAtIndex(static_cast<std::size_t>(row));
    if (!result)
        return;
    // A contact without a digit to dial is refused while the list is still open, so another entry
    // can be picked.
    if (!containsDecimalDigit(result->selectedNumberString())) {
        beep();
        return;
    }
    setLastCalledContact(result, false);
    closeCompletionWindow();
    QKLog::traceSelf(this, "contactCompletionEntrySelected", TraceOutboundCalls).logUsingFormat(u"");
    makeCallToContact(result);
}

bool DialWindowController::doCommandBySelector(const QString& command)
{
    // With the list closed only Return is taken; false for the others leaves the arrow keys to the
    // field, where they move the cursor.
    if (!m_isCompletionWindowVisible) {
        if (command != u"insertNewline:")
            return false;
        // Return dials the contact already chosen. After an edit there is none, as
        // controlTextDidChange drops it, and Return starts the search again.
        if (m_lastCalledContact) {
            QKLog::forTraceKey(TraceOutboundCalls).logUsingFormat(u"return key without visible completion list");
            makeCallToContact(m_lastCalledContact);
            m_dialWindow->setFocus(Qt::OtherFocusReason);
        } else {
            controlTextDidChange();
        }
        return true;
    }
    const qsizetype selected = m_completionTableView->selectedRow();
    const qsizetype rows = m_completionTableView->numberOfRows();
    if (command == u"cancel:" || command == u"complete:") {
        closeCompletionWindow();
        return true;
    }
    if (command == u"insertNewline:") {
        if (selected < 0 || !m_contactSearchController)
            return false;
        const std::shared_ptr<Contact> result =
            m_contactSearchController->currentUserInputSearchResultAtIndex(static_cast<std::size_t>(selected));
        if (result && containsDecimalDigit(result->selectedNumberString())) {
            setLastCalledContact(result, false);
            closeCompletionWindow();
            m_dialWindow->setFocus(Qt::OtherFocusReason);
            QKLog::forTraceKey(TraceOutboundCalls).logUsingFormat(u"return key with visible completion list");
            makeCallToContact(result);
        } else {
            beep();
        }
        return true;
    }
    if (command == u"moveDown:") {
        // On the last row, 2 of 3, the key is passed on. An empty list is caught here too, since a
        // selection of -1 equals rows - 1.
        if (selected == rows - 1)
            return false;
        m_completionTableView->selectRow(selected < 0 ? 0 : selected + 1);
        return true;
    }
    if (command == u"moveUp:") {
        if (selected <= 0)
            return false;
        m_completionTableView->selectRow(selected - 1);
        return true;
    }
    if (command == u"moveLeft:")
        return m_completionTableView->selectNextNumberToLeft();
    if (command == u"moveRight:")
        return m_completionTableView->selectNextNumberToRight();
    return false;
}

void DialWindowController::controlTextDidBeginEditing()
{
    m_calledNumberDisplayText->clear();
}

void DialWindowController::controlTextDidChange()
{
    QKLog::traceSelf(this, "controlTextDidChange", TraceSearchVerbose).logUsingFormat(u"");
    if (!m_contactSearchController)
        return;
    // Taken before the new search starts, for updateCompletionWindow to compare with.
    m_previousUserInputSearchResultsCount = m_contactSearchController->currentUserInputSearchResultsCount();
    if (m_lastCalledContact) {
        m_phoneIconView->setContact(nullptr);
        m_calledNumberDisplayText->clear();
        // The quiet form is needed: the other would set the field's text from the null contact and
        // wipe what the user is typing.
        setLastCalledContact(nullptr, true);
    }
    // The contact sources hold short input back for their typing delay.
    m_contactSearchController->searchForContactsWithUserInput(m_numberInputText->text());
}

void DialWindowController::windowDidBecomeKey()
{
    if (!m_numberInputText)
        return;
    m_numberInputText->selectAll();
    if (m_completionWindowWasOpenWhenDialWindowResignedKey) {
        // The list is placed while the visible flag is still false, so the count comparison cannot
        // cut the update short. Row 0 is selected last because openCompletionWindow clears the
        // selection.
        updateCompletionWindow();
        openCompletionWindow();
        m_completionTableView->selectRow(0);
        m_completionWindowWasOpenWhenDialWindowResignedKey = false;
    }
}

void DialWindowController::windowDidResignKey()
{
    if (m_isCompletionWindowVisible) {
        closeCompletionWindow();
        m_completionWindowWasOpenWhenDialWindowResignedKey = true;
    }
}

// ---- The search spinner

void DialWindowController::startedAsynchronousSearch()
{
    // An end that arrives before its start takes the count from 0 to -1; the late start then finds
    // -1, brings it back to 0 and leaves the spinner hidden.
    const int before = m_asyncSearchCount++;
    if (before < 0)
        return;
    QKLog::forTraceKey(TraceProgressView).logUsingFormat(u"starting animation (%d)", m_asyncSearchCount);
    if (m_progressIndicator)
        m_progressIndicator->show();
}

void DialWindowController::completedAsynchronousSearch()
{
    const int before = m_asyncSearchCount--;
    // Of two running searches, the first to end finds 2 and leaves the spinner on; the last finds
    // 1 and hides it.
    if (before >= 2) {
        QKLog::forTraceKey(TraceProgressView).logUsingFormat(u"continuing animation (%d)", m_asyncSearchCount);
        return;
    }
    QKLog::forTraceKey(TraceProgressView).logUsingFormat(u"stopping animation (%d)", m_asyncSearchCount);
    if (m_progressIndicator)
        m_progressIndicator->hide();
}
