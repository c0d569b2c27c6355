#pragma once

// The application object. Every event passes its notify(), which is the exception boundary
// of the event loop: an exception escaping a slot or an event handler is logged with its
// name and reason and the loop goes on. run() holds the registration for the system's
// sleep and wake around the event loop; terminate() runs the delegate's quit steps once
// and ends the loop, whether the menu, a termination signal or the session asks.

#include "shell/ApplicationObject.h"

#include "system/power_notifications.h"

#include "core/object.h"

#include <QApplication>

#include <memory>

class AppController;

class QKApplication : public QApplication, public velmor::Object, public ApplicationObject {
public:
    QKApplication(int& argc, char** argv);
    ~QKApplication() override;

    // The delegate; the application keeps it for the run.
    void setDelegate(std::shared_ptr<AppController> delegate);
    AppController* delegate() const { return m_delegate.get(); }
    // The source of the system's power messages (logind unless set before run()).
    void setPowerNotifications(std::unique_ptr<velmor::PowerNotifications> power);

    // Registers for power messages, makes sure the settings store exists, finishes the
    // launch, runs the event loop and then deregisters. The loop's exit code.
    int run();

    void deregisterSystemSleepAndWakeupNotifications() override;
    void terminate() override;
    void activateIgnoringOtherApps(bool ignoringOtherApps) override;
    bool isActive() const override;

    bool notify(QObject* receiver, QEvent* event) override;

protected:
    // Where every event is delivered, inside the exception boundary of notify(). A press of
    // the hang-up key (hang_up_key.h) ends the call on the default connection first; the
    // event is always delivered as usual.
    virtual bool sendEvent(QObject* receiver, QEvent* event);

private:
    std::shared_ptr<AppController> m_delegate;
    std::unique_ptr<velmor::PowerNotifications> m_power;
    bool m_running = false;
    bool m_terminated = false;
};
