#pragma once

// What the application shell asks of the dial window's controller
// (DialWindowControllerService adapts the real one). Main thread only.

#include <QList>
#include <QString>

#include <memory>

class Contact;
class QAction;
class QWidget;

class DialWindowService {
public:
    DialWindowService() = default;
    DialWindowService(const DialWindowService&) = delete;
    DialWindowService& operator=(const DialWindowService&) = delete;
    virtual ~DialWindowService() = default;

    // Brings the dial window to the front as the key window; a fault is logged, not passed on.
    virtual void showDialWindow() = 0;
    virtual void setDialWindowTitle(const QString& title) = 0;
    virtual void closeCompletionWindow() = 0;
    // Keeps `contact` as the last called one; unless `quietly`, shows it.
    virtual void setLastCalledContact(const std::shared_ptr<Contact>& contact, bool quietly) = 0;
    // Dials a typed number: trimmed, inner white space made single blanks.
    virtual void makeCallToNumber(const QString& number) = 0;
    virtual void makeCallToContact(const std::shared_ptr<Contact>& contact) = 0;
    // The dial window, which carries the application's menu bar; null before it exists.
    virtual QWidget* window() = 0;
    // The window's items of the Edit menu (Copy, Delete) and of the Window menu (Show or
    // Hide Call History), owned by the window; none by default.
    virtual QList<QAction*> editMenuItems() { return {}; }
    virtual QList<QAction*> windowMenuItems() { return {}; }
    // Sets those items' state and titles as they stand now.
    virtual void validateMenuItems() {}
};
