#pragma once

// The dial window as the shell reaches it: the dial window's controller, its window made
// from "DialWindow.ui" in the application's resources on first use. The menu bar goes on
// top of its layout.

#include "shell/services/DialWindowService.h"

#include <memory>

class ContactSearchController;
class DialWindowController;

class DialWindowControllerService final : public DialWindowService {
public:
    // Null when the controller cannot be made (no settings store, an interface file that
    // is missing or cannot be loaded).
    static std::shared_ptr<DialWindowControllerService> make(std::shared_ptr<ContactSearchController> contactSearch);
    ~DialWindowControllerService() override;

    void showDialWindow() override;
    void setDialWindowTitle(const QString& title) override;
    void closeCompletionWindow() override;
    void setLastCalledContact(const std::shared_ptr<Contact>& contact, bool quietly) override;
    void makeCallToNumber(const QString& number) override;
    void makeCallToContact(const std::shared_ptr<Contact>& contact) override;
    QWidget* window() override;
    QList<QAction*> editMenuItems() override;
    QList<QAction*> windowMenuItems() override;
    void validateMenuItems() override;

    DialWindowController& controller() { return *m_controller; }

private:
    DialWindowControllerService() = default;
    std::unique_ptr<DialWindowController> m_controller;
};
