/*
 * Joins a text view to the window round it: the view measures the text and the panel takes that
 * size for its own geometry. Fading and shrinking run in the view, which hides the panel through
 * the callback given here.
 */
#include "callwindows/QKConnectionStatusGhostPanel.h"

#include "callwindows/floating_window.h"

QKConnectionStatusGhostPanel::QKConnectionStatusGhostPanel(const QString& text, velmor::Scheduler& scheduler)
{
    ghostwindow::makeFloating(*this);
    setWindowTitle(QStringLiteral("Connection Status"));
    m_view = new QKConnectionStatusGhostPanelView(
        text, scheduler, [this] { hide(); }, this);
    const QRect screen = ghostwindow::mainScreenGeometry();
    const QSize size = m_view->size();
    const int x = screen.x() + static_cast<int>((screen.width() - size.width()) * 0.5);
    const int y = screen.y() + screen.height() - kBottomDistance - size.height();
    setGeometry(QRect(QPoint(x, y), size));
}

void QKConnectionStatusGhostPanel::reinitializeWithText(const QString& text)
{
    // Goes first, because the size read below is the one the view takes here.
    m_view->reinitializeWithText(text);
    if (text.isEmpty())
        return;
    // The panel keeps its lower left corner, where it was first placed.
    const QRect old = geometry();
    const QSize size = m_view->size();
    // A panel at y 900, 60 high, given a text that needs 80, moves to y 880: its lower edge stays
    // at 960.
    setGeometry(QRect(QPoint(old.x(), old.y() + old.height() - size.height()), size));
    ghostwindow::orderFront(*this);
    m_view->update();
}
