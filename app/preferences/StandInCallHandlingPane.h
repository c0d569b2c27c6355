#pragma once

// Stand-in for the Call Handling pane until its own class is hooked up: an empty pane that
// says so; it writes nothing.

#include <QLabel>
#include <QPointer>
#include <QWidget>

class StandInCallHandlingPane {
public:
    QWidget* view()
    {
        if (!m_view) {
            m_view = new QLabel(QStringLiteral("Call handling settings are not available yet."));
            m_view->setObjectName(QStringLiteral("callHandlingPreferencesView"));
            m_view->resize(600, 320);
        }
        return m_view;
    }
    void refresh() {}
    void applyOnClose() {}

private:
    QPointer<QLabel> m_view;
};
