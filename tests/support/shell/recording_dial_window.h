#pragma once

// A dial window for the shell's tests: a plain main window that carries the menu bar and
// records its title, how often it was shown, the contacts it was asked to dial and how
// often its completion list was closed; it dials nothing.

#include "shell/services/DialWindowService.h"

#include <QAction>
#include <QMainWindow>

#include <memory>

namespace velmor::test {

class RecordingDialWindow final : public DialWindowService {
public:
    void showDialWindow() override
    {
        ++m_showCount;
        QWidget* dialWindow = window();
        dialWindow->show();
        dialWindow->raise();
        dialWindow->activateWindow();
    }
    void setDialWindowTitle(const QString& title) override
    {
        m_title = title;
        if (m_window)
            m_window->setWindowTitle(title);
    }
    void closeCompletionWindow() override { ++m_completionClosings; }
    void setLastCalledContact(const std::shared_ptr<Contact>& contact, bool) override { m_lastCalledContact = contact; }
    void makeCallToNumber(const QString& number) override { m_dialled.append(number); }
    void makeCallToContact(const std::shared_ptr<Contact>& contact) override
    {
        m_lastCalledContact = contact;
        m_dialledContacts.append(contact);
    }
    QWidget* window() override
    {
        if (!m_window) {
            m_window = std::make_unique<QMainWindow>();
            m_window->setObjectName(QStringLiteral("DialWindow"));
            m_window->setWindowTitle(m_title);
        }
        return m_window.get();
    }

    // The window's own menu items, for the main menu's Edit and Window menus.
    QList<QAction*> editMenuItems() override { return {&m_copy, &m_delete}; }
    QList<QAction*> windowMenuItems() override { return {&m_toggle}; }
    void validateMenuItems() override { ++m_validations; }
    int validations() const { return m_validations; }

    QString title() const { return m_title; }
    int showCount() const { return m_showCount; }
    int completionClosings() const { return m_completionClosings; }
    const QList<std::shared_ptr<Contact>>& dialledContacts() const { return m_dialledContacts; }
    const QStringList& dialled() const { return m_dialled; }
    const std::shared_ptr<Contact>& lastCalledContact() const { return m_lastCalledContact; }

private:
    std::unique_ptr<QMainWindow> m_window;
    QAction m_copy{QStringLiteral("Copy")};
    QAction m_delete{QStringLiteral("Delete")};
    QAction m_toggle{QStringLiteral("Show Call History")};
    int m_validations = 0;
    QString m_title;
    int m_showCount = 0;
    int m_completionClosings = 0;
    QList<std::shared_ptr<Contact>> m_dialledContacts;
    QStringList m_dialled;
    std::shared_ptr<Contact> m_lastCalledContact;
};

} // namespace velmor::test
