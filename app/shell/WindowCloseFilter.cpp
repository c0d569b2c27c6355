/*
 * Puts a yes-or-no question in front of one window's close event, by way of a Qt event filter.
 */
#include "shell/WindowCloseFilter.h"

#include "core/exception.h"

#include <QCloseEvent>

WindowCloseFilter::WindowCloseFilter(QWidget* window, ShouldClose shouldClose)
    : m_window(window),
      m_shouldClose(std::move(shouldClose))
{
    if (window)
        window->installEventFilter(this);
}

WindowCloseFilter::~WindowCloseFilter()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

bool WindowCloseFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || event->type() != QEvent::Close || !m_shouldClose)
        return false;
    // Stays true when the function throws, so a failed answer does not keep the window open.
    bool close = true;
    velmor::catchAtBoundary([&] { close = m_shouldClose(m_window); });
    if (!close)
        event->ignore();
    // True ends the event here, before the window sees it.
    return !close;
}
