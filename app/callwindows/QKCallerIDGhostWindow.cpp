/*
 * Passes cards and dictionaries on to the content view and takes its own size from that view. Each
 * layout of the cards comes back through ghostWindowContentViewFrameChanged, which centres the
 * window again, and the departure of the last card comes back as a call that hides it. Showing the
 * window is left to its owner.
 */
#include "callwindows/QKCallerIDGhostWindow.h"
#include "callwindows/trace_keys.h"

#include "callwindows/floating_window.h"

#include "foundation/QKLog.h"

#include "core/frame_text.h"

using namespace velmor::trace;

QKCallerIDGhostWindow::QKCallerIDGhostWindow(QKCallerIDGhostWindowContactView* first)
{
    ghostwindow::makeFloating(*this);
    setWindowTitle(QStringLiteral("Caller ID"));
    m_contentView = new QKCallerIDGhostWindowContentView(this);
    // The delegate first: the first card's layout places the window.
    m_contentView->setDelegate(this);
    m_contentView->addContactView(first);
    const QString frame = velmor::describeFrame(geometry());
    QKLog::logFunctionName(__func__).logAlways(true).forTraceKey(TraceCallerIDGhostWindow).logUsingFormat(u"ownFrame:%@", frame);
}

void QKCallerIDGhostWindow::addContactView(QKCallerIDGhostWindowContactView* view)
{
    m_contentView->addContactView(view);
}

void QKCallerIDGhostWindow::changeContactViewWithDictionary(const velmor::Dictionary& dictionary)
{
    m_contentView->changeContactViewWithDictionary(dictionary);
}

bool QKCallerIDGhostWindow::displaysInformationForUid(const QString& uid) const
{
    return m_contentView->displaysInformationForUid(uid);
}

void QKCallerIDGhostWindow::ghostWindowContentViewFrameChanged(QKCallerIDGhostWindowContentView* view)
{
    // The content view sits at the window's origin, so giving the window the same size makes the
    // two coincide. The window stays centred as cards come, grow or shrink.
    setGeometry(ghostwindow::centredOnMainScreen(view->size()));
    const QString frame = velmor::describeFrame(geometry());
    QKLog::logFunctionName(__func__).logAlways(true).forTraceKey(TraceCallerIDGhostWindow).logUsingFormat(u"ghost window frame: %@", frame);
    update();
}

void QKCallerIDGhostWindow::ghostWindowContentViewEmptied(QKCallerIDGhostWindowContentView*)
{
    // The content view stays in place and can take another card while the window is hidden.
    hide();
}
