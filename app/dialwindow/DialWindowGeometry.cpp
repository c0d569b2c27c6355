/*
 * Switches the dial window between its two heights and keeps its frame stored. Heights are worked
 * out for the content alone, and the menu bar's height is added just before they reach the window.
 * Frames set by the program go through setWindowFrame(), which raises m_settingFrame so that the
 * move and resize handlers ignore them, and are stored at once. The user's moves and resizes
 * arrive in windowDidMove() and windowDidResize(), which restart a timer and store the frame when
 * it fires. The switch button's checked state means collapsed and is what toggling and resizing
 * read.
 */
#include "dialwindow/DialWindowController.h"
#include "dialwindow/dial_window_support.h"

#include "dialwindow/dial_window_geometry.h"
#include "dialwindow/trace_keys.h"
#include "dialwindow/settings_keys.h"

#include "connections/settings_keys.h"

#include "foundation/QKLog.h"

#include "ui/window_frame.h"

#include "core/call_stack.h"
#include "core/exception.h"
#include "core/frame_text.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

#include <algorithm>

using namespace velmor::settings;
using namespace velmor::trace;

// The window's states, frames and resizing.

using namespace dialwindow;

namespace {

// A drag moves and resizes the window many times a second: its frame is stored once the
// window has held still this long (or when it closes or is minimised).
constexpr double kFrameSaveDelaySeconds = 0.5;

} // namespace

// With a menu bar whose size hint is 22 high, a content height of 69 gives 91. Passing 0 gives the
// menu bar's height alone, which contentHeight() and showDialWindow() use. Without a window, a
// layout or a menu bar the height comes back unchanged.
int DialWindowController::windowHeightForContentHeight(int contentHeight) const
{
    const QLayout* layout = m_dialWindow ? m_dialWindow->layout() : nullptr;
    const QWidget* menuBar = layout ? layout->menuBar() : nullptr;
    return contentHeight + (menuBar ? menuBar->sizeHint().height() : 0);
}

// The inverse of windowHeightForContentHeight(): a window 91 high with a 22 high menu bar has 69
// of content. The window must be loaded.
int DialWindowController::contentHeight() const
{
    return m_dialWindow->height() - windowHeightForContentHeight(0);
}

// For frames the program chooses. The user's moves and resizes are stored through
// saveWindowFrameSoon() instead.
void DialWindowController::setWindowFrame(const QRect& frame)
{
    // The earlier value is put back rather than false, so a call made while the flag is already up
    // does not lower it for the outer caller.
    const bool wasSetting = m_settingFrame;
    m_settingFrame = true;
    velmor::setWindowFrameRect(*m_dialWindow, frame);
    m_settingFrame = wasSetting;
    // Stored here because windowDidMove() and windowDidResize() return early while the flag is up
    // and would not schedule a save.
    saveWindowFrame();
}

void DialWindowController::saveWindowFrameSoon()
{
    // Each new move or resize drops the waiting save and starts the delay again, so a whole drag
    // ends in one write.
    m_frameSaveTimer.cancel();
    velmor::Scheduler& scheduler = m_environment->scheduler ? *m_environment->scheduler : velmor::Scheduler::main();
    // The handle is a member: the call cannot outlive the controller.
    m_frameSaveTimer = scheduler.schedule(kFrameSaveDelaySeconds, [this] { velmor::catchAtBoundary([this] { saveWindowFrame(); }); });
}

// Writes the frame now, as "x y width height": a window at 120, 80 with a client area of 300 by
// 251 becomes "120 80 300 251". restoreWindowFrame() reads the four numbers in the same order.
void DialWindowController::saveWindowFrame()
{
    // This write makes a waiting one needless, and an inactive timer tells
    // saveWindowFramePending() that nothing is left to store.
    m_frameSaveTimer.cancel();
    if (!m_dialWindow)
        return;
    const QRect frame = velmor::windowFrameRect(*m_dialWindow);
    defaults().setObject(DialWindowFrame,
                         QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
}

// Leaves the window's frame as it is when nothing is stored, when the text does not have exactly
// four parts, or when a part is not a whole number. Negative positions are accepted, since a
// screen can lie to the left of or above the primary one.
void DialWindowController::restoreWindowFrame()
{
    const velmor::Value saved = defaults().objectForKey(DialWindowFrame);
    const QStringList parts = saved.isNull() ? QStringList() : saved.stringValue().value_or(QString()).split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return;
    int numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok)
            return;
    }
    // A stored width or height of zero or less becomes 1, so the rectangle is never empty when it
    // is compared with the screens.
    QRect frame(numbers[0], numbers[1], std::max(numbers[2], 1), std::max(numbers[3], 1));
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    const QScreen* primary = QGuiApplication::primaryScreen();
    // The check is made against the full area of each screen, while the primary screen's area
    // without panels and docks is given as the place to move to. Without a primary screen the
    // frame is used as read.
    if (primary)
        frame = frameOnScreens(frame, screens, primary->availableGeometry());
    // This also stores the frame again, so a corrected position replaces the one that was read.
    setWindowFrame(frame);
}

void DialWindowController::showDialWindow()
{
    velmor::catchAtBoundary([this] {
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"[dialWindow makeKeyAndOrderFront:self]");
        if (m_dialWindow && windowHeightForContentHeight(0) != m_appliedMenuBarHeight) {
            // A menu bar came (or went) since the frame was set: the same state, taller.
            m_dialWindow->setMinimumSize(m_dialWindow->minimumWidth(),
                                         windowHeightForContentHeight(static_cast<int>(m_dialWindowCollapsedHeight)));
            // Setting the current state again recomputes the height and the maximum size and
            // records the new menu bar height, so the next call finds them equal and skips this.
            setDialWindowState(m_dialWindowStateIsCollapsed);
        }
        showWindow();
    });
}

void DialWindowController::setDialWindowTitle(const QString& title)
{
    if (QWidget* shown = window())
        shown->setWindowTitle(title);
}

// Reads the switch, not m_dialWindowStateIsCollapsed: an unchecked switch means expanded, so the
// window is collapsed, and the other way round.
void DialWindowController::toggleDialWindowState()
{
    QKLog::traceSelf(this, "toggleDialWindowState", Trace5085).logUsingFormat(u"");
    setDialWindowState(!m_windowFrameSwitch->isChecked());
}

// Applies a state in full even when it is already the current one, which showDialWindow() relies
// on after a menu bar change. The window and its outlets must be loaded. In both branches the
// order of the maximum size and the frame matters, because Qt holds a window within its maximum.
void DialWindowController::setDialWindowState(bool collapsed)
{
    QKLog::forTraceKey(Trace5085).logUsingFormat(u"setting dial window state to %d", static_cast<int>(collapsed));
    const int collapsedHeight = static_cast<int>(m_dialWindowCollapsedHeight);
    const QRect current = velmor::windowFrameRect(*m_dialWindow);
    const int maxWidth = m_dialWindow->maximumWidth();
    QKLog::forTraceKey(Trace5085).logUsingFormat(
        u"minWindowSize=%@; maxWindowSize=%@; frame=%@",
        describe(QSize(m_dialWindow->minimumWidth(), windowHeightForContentHeight(collapsedHeight))), describe(m_dialWindow->maximumSize()),
        velmor::describeFrame(current));
    // Remembered so that showDialWindow() can tell whether the menu bar has changed since this
    // state was laid out.
    m_appliedMenuBarHeight = windowHeightForContentHeight(0);
    closeCompletionWindow();
    const int listHeight = m_calledContactsTableView ? m_calledContactsTableView->height() : 0;
    if (collapsed) {
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"set state to dialWindowStateCollapsed...");
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"existing newFrameSizeOfScrollView.height before window collapsing: %f",
                                                     static_cast<double>(listHeight));
        QPoint origin = current.topLeft();
        // Expanding may have shifted the window to keep it on the screen, so collapsing returns it
        // to the place it had before. The point (-1, -1) means that no place has been saved yet,
        // and the current corner is kept.
        if (m_savedCollapsedDialWindowPosition != QPoint(-1, -1)) {
            origin = m_savedCollapsedDialWindowPosition;
            QKLog::forTraceKey(Trace5085).logUsingFormat(u"_savedCollapsedDialWindowPosition=%@", describe(origin));
        }
        // The list leaves the window with its focus: a zero-height row may still draw the
        // edge of a style's frame, and the keys would go on reaching a list out of sight.
        if (m_dialWindow->focusWidget() == m_calledContactsTableView)
            m_numberInputText->setFocus();
        m_calledContactsTableView->hide();
        const QRect frame(origin, QSize(current.width(), windowHeightForContentHeight(collapsedHeight)));
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"[dialWindow setFrame:%@ display:YES]", velmor::describeFrame(frame));
        setWindowFrame(frame);
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"setting maxWindowSize.height to minWindowSize.height (%f)",
                                                     static_cast<double>(collapsedHeight));
        // Lowered after the frame is set. Done earlier, Qt would shrink the window by itself while
        // m_settingFrame is down, and the change would look like a resize by the user.
        m_dialWindow->setMaximumSize(maxWidth, windowHeightForContentHeight(collapsedHeight));
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"[dialWindow setMaxSize:%@]", describe(m_dialWindow->maximumSize()));
        // The list is hidden now, so Tab goes from the input field to the number icons. The other
        // branch puts the list after the field.
        QWidget::setTabOrder(m_numberInputText, m_phoneIconView);
        m_dialWindowStateIsCollapsed = true;
    } else {
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"set state to dialWindowStateExpanded...");
        // Taken before the frame changes, because the expanded frame may end up with a different
        // top edge. windowDidMove() replaces it when the user moves the window.
        m_savedCollapsedDialWindowPosition = current.topLeft();
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"(2) current frame: %@, new _savedCollapsedDialWindowPosition = %@",
                                                     velmor::describeFrame(current), describe(m_savedCollapsedDialWindowPosition));
        // The line count is the one windowDidResize() stored from the user's last resize. The
        // limit is the one addToCalledContacts() trims the history to, so the window cannot be
        // made taller than a full history needs.
        const std::int64_t lines = integerSetting(CalledContactListDisplayLineCount);
        const std::int64_t limit = integerSetting(CalledContactListLimit);
        // With a collapsed height of 69 and 10 lines this is 69 + 10 * 18 + 2 = 251.
        const int newHeight = expandedHeight(collapsedHeight, lines);
        const int maxHeight = expandedHeight(collapsedHeight, limit);
        QKLog::forTraceKey(Trace5085).logUsingFormat(
            u"dialWindowCollapsedHeight=%d; DIAL_WINDOW_LIST_BORDER_HEIGHT=%d; DIAL_WINDOW_LIST_LINE_HEIGHT=%d", collapsedHeight,
            DIAL_WINDOW_LIST_BORDER_HEIGHT, DIAL_WINDOW_LIST_LINE_HEIGHT);
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"calledContactListDisplayLineCount=%d; calledContactListLimit=%d",
                                                     static_cast<int>(std::max<std::int64_t>(lines, 1)),
                                                     static_cast<int>(std::max<std::int64_t>(limit, 1)));
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"newHeight=%d; maxHeight=%d", newHeight, maxHeight);
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"existing newFrameSizeOfScrollView.height before window expansion: %f",
                                                     static_cast<double>(listHeight));
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"setting maxWindowSize.height to maxHeight (%d)", maxHeight);
        // Raised before the frame is set, since the collapsed maximum would otherwise hold the
        // window at its collapsed height.
        m_dialWindow->setMaximumSize(maxWidth, windowHeightForContentHeight(maxHeight));
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"[dialWindow setMaxSize:%@]", describe(m_dialWindow->maximumSize()));
        const QScreen* screen = m_dialWindow->screen();
        const QRect screenFrame = screen ? screen->geometry() : QRect();
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"setting frame.size.height to newHeight (%d)", newHeight);
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"newHeight = %f, currentHeight=%f", static_cast<double>(newHeight),
                                                     static_cast<double>(current.height()));
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"[[[dialWindow screen] frame]:%@]", velmor::describeFrame(screenFrame));
        // The whole frame, the window manager's border below the client area included,
        // stays on the screen.
        const int decorations = m_dialWindow->frameGeometry().height() - m_dialWindow->height();
        // The current frame has the client area's height, so the decorations are added to both the
        // old and the new height for the fit. With 30 of decorations and no menu bar, 69 becomes
        // 99 and 251 becomes 281.
        QRect frame =
            resizedKeepingTop(current.adjusted(0, 0, 0, decorations), windowHeightForContentHeight(newHeight) + decorations, screenFrame);
        // Back to the client area's height, which setWindowFrame() expects: 281 less 30 is 251
        // again.
        frame.setHeight(frame.height() - decorations);
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"newOriginY = %f, frame.origin.y=%f", static_cast<double>(frame.y()),
                                                     static_cast<double>(current.y()));
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"[dialWindow setFrame:%@ display:YES]", velmor::describeFrame(frame));
        m_calledContactsTableView->show();
        setWindowFrame(frame);
        QWidget::setTabOrder(m_numberInputText, m_calledContactsTableView);
        m_dialWindowStateIsCollapsed = false;
    }
    // After the frame: the frames set here never change the stored line count.
    m_windowFrameSwitch->setChecked(collapsed);
    m_windowFrameSwitch->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
    // Stored as true for collapsed, the same sense as the parameter.
    defaults().setObject(DialWindowState, velmor::Value(collapsed));
    validateMenuItems();
}

// Corrects the height after a resize by the user: a collapsed window goes back to its collapsed
// height, an expanded one to a height that fits its lines. The width is left as the user made it.
void DialWindowController::windowDidResize(QSize previousSize)
{
    if (m_settingFrame || !m_dialWindow)
        return;
    // The window system has resized the window already: the size it took is the size the
    // user asked for, and the height is snapped here, before the frame is read.
    // A drag resizes the window many times a second: the frames are described only while
    // the lines are written.
    const bool traced = QKLog::traceKeyIsEnabled(Trace5085);
    if (traced) {
        QKLog::traceSelf(this, "windowDidResize", Trace5085).logUsingFormat(u"");
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"currentSize = %@; newSize=%@", describe(previousSize),
                                                     describe(m_dialWindow->size()));
    }
    closeCompletionWindow();
    const int collapsedHeight = static_cast<int>(m_dialWindowCollapsedHeight);
    const int height = contentHeight();
    const bool collapsed = m_windowFrameSwitch->isChecked();
    // Compared and snapped without the menu bar, whose height is added again for the window.
    const int wanted = collapsed ? collapsedHeight : snappedExpandedHeight(collapsedHeight, height);
    const QSize returned(m_dialWindow->width(), windowHeightForContentHeight(wanted));
    if (traced) {
        QKLog::forTraceKey(Trace5085).logUsingFormat(collapsed ? u"dialWindowStateCollapsed: newSize.height=%f"
                                                               : u"dialWindowStateExpanded: newSize.height=%f",
                                                     static_cast<double>(returned.height()));
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"returning %@", describe(returned));
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"dialWindowFrame: %@", velmor::describeFrame(velmor::windowFrameRect(*m_dialWindow)));
    }
    // Skipped when the height already fits. The corrected frame is set with m_settingFrame up, so
    // the resize it causes does not come back into this method.
    if (wanted != height) {
        QRect frame = velmor::windowFrameRect(*m_dialWindow);
        frame.setHeight(windowHeightForContentHeight(wanted));
        setWindowFrame(frame);
    }
    // Counted from the corrected height, not from the one the user dragged to.
    // setDialWindowState() reads the stored count at the next expansion, and a collapsed window
    // leaves it alone.
    const int lineCount = lineCountForHeight(collapsedHeight, wanted);
    QKLog::forTraceKey(Trace5085).logUsingFormat(u"[windowFrameSwitch state]=%d; newLineCount=%d", static_cast<int>(collapsed), lineCount);
    // A one-line list is not stored.
    // Written when it changes: a drag resizes the window many times a second.
    const velmor::Value count(static_cast<qint64>(lineCount));
    if (!collapsed && lineCount >= 2 && defaults().objectForKey(CalledContactListDisplayLineCount) != count) {
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"calledContactListDisplayLineCount=%d", lineCount);
        defaults().setObject(CalledContactListDisplayLineCount, count);
    }
    // Needed even when the height was right, because a change of width alone sets no frame above.
    saveWindowFrameSoon();
}

void DialWindowController::windowDidMove()
{
    if (m_settingFrame || !m_dialWindow)
        return;
    closeCompletionWindow();
    // Collapsed or expanded, the collapsed window keeps this top edge.
    const QRect frame = velmor::windowFrameRect(*m_dialWindow);
    m_savedCollapsedDialWindowPosition = frame.topLeft();
    // A drag moves the window many times a second: the frames are described only while
    // the lines are written.
    if (QKLog::traceKeyIsEnabled(Trace5085)) {
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"dialWindowFrame: %@", velmor::describeFrame(frame));
        // Who moved the window (the user, the window manager, the program) is what this line is for.
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"%@", velmor::currentCallStack());
        QKLog::forTraceKey(Trace5085).logUsingFormat(m_dialWindowStateIsCollapsed
                                                         ? u"(1) current frame: %@, new _savedCollapsedDialWindowPosition = %@"
                                                         : u"(2) current frame: %@, new _savedCollapsedDialWindowPosition = %@",
                                                     velmor::describeFrame(frame), describe(m_savedCollapsedDialWindowPosition));
    }
    saveWindowFrameSoon();
}

// A minimised window may stay so for long, so a frame still waiting for its delay is stored now.
void DialWindowController::windowWasMinimized()
{
    closeCompletionWindow();
    saveWindowFramePending();
}

void DialWindowController::windowWillClose()
{
    closeCompletionWindow();
    saveWindowFramePending();
}

// Does nothing without a waiting save: frames set by the program were stored at once, and the
// user's last change was stored when the timer fired.
void DialWindowController::saveWindowFramePending()
{
    if (m_frameSaveTimer.isActive())
        saveWindowFrame();
}
