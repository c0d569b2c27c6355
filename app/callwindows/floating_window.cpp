/*
 * Prepares, shows and measures the overlay windows. A window goes through makeFloating() once, and
 * orderFront() then shows it. Its frame can come from centredOnMainScreen(), which builds on
 * mainScreenGeometry().
 */
#include "callwindows/floating_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace ghostwindow {

Qt::WindowFlags floatingWindowFlags()
{
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
           Qt::NoDropShadowWindowHint;
}

void makeFloating(QWidget& window)
{
    // Changing the flags hides a window that is already visible, so this belongs before the first
    // show().
    window.setWindowFlags(floatingWindowFlags());
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setAttribute(Qt::WA_TransparentForMouseEvents);
    window.setFocusPolicy(Qt::NoFocus);
}

void orderFront(QWidget& window)
{
    window.show();
    window.raise();
}

QRect mainScreenGeometry()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, an assumed 1024 by 768 screen keeps the centring working.
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

QRect centredOnMainScreen(QSize size)
{
    const QRect screen = mainScreenGeometry();
    // The same rounding as the platform's: the offsets are halves, truncated.
    const int x = screen.x() + static_cast<int>((screen.width() - size.width()) * 0.5);
    // Truncation goes towards zero: a window 101 taller than the screen is offset by -50, not -51.
    const int y = screen.y() + static_cast<int>((screen.height() - size.height()) * 0.5);
    return QRect(QPoint(x, y), size);
}

QFont systemFont(int pixelSize, bool bold)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QString describe(QSize size)
{
    return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height());
}

} // namespace ghostwindow
