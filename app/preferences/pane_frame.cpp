/*
 * Works out the window frame for a changed pane size: going from 600 to 500 wide moves x right by
 * 50.
 */
#include "preferences/pane_frame.h"

QRect windowFrameForPane(const QRect& window, const QSize& currentPane, const QSize& newPane)
{
    const int barHeight = window.height() - currentPane.height();
    const int widthChange = newPane.width() - currentPane.width();
    return QRect(window.x() - widthChange / 2, window.y(), window.width() + widthChange, newPane.height() + barHeight);
}
