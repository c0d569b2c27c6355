#pragma once

// Stand-in for the dial window until its subsystem is hooked up: a plain main window that
// carries the application's menu bar and shows its title; a typed number is placed on the
// default connection as it stands, a contact is not dialled.

#include "shell/services/DialWindowService.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <memory>

class StandInDialWindow final : public DialWindowService {
public:
    StandInDialWindow();
    ~StandInDialWindow() override;

    void showDialWindow() override;
    void setDialWindowTitle(const QString& title) override;
    void closeCompletionWindow() override {}
    void setLastCalledContact(const std::shared_ptr<Contact>& contact, bool quietly) override;
    void makeCallToNumber(const QString& number) override;
    void makeCallToContact(const std::shared_ptr<Contact>& contact) override;
    QWidget* window() override;

    QString title() const { return m_title; }
    int showCount() const { return m_showCount; }

private:
    std::unique_ptr<QMainWindow> m_window;
    QString m_title;
    std::shared_ptr<Contact> m_lastCalledContact;
    int m_showCount = 0;
};
