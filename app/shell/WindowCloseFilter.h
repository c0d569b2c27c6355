#pragma once

// Asks a function before a window closes, as a window delegate's windowShouldClose does:
// the close goes ahead only when it answers true. Lives no longer than the window.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class WindowCloseFilter final : public QObject {
public:
    using ShouldClose = std::function<bool(QWidget* window)>;

    WindowCloseFilter(QWidget* window, ShouldClose shouldClose);
    ~WindowCloseFilter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    ShouldClose m_shouldClose;
};
