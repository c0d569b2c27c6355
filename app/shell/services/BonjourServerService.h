#pragma once

// Local Users as the shell reaches it: the process's BonjourServer, and the Local Users
// window made on first show, which dials through the shell's dial window. When the
// service switches itself off (identity too long) it hides the window through here.

#include "shell/services/DialWindowService.h"
#include "shell/services/LocalUsersService.h"

#include "localusers/BonjourServer.h"
#include "localusers/ui/BonjourWindowController.h"

#include <memory>

class BonjourServerService final : public LocalUsersService, public std::enable_shared_from_this<BonjourServerService> {
public:
    // `nibPath`: the window's interface file. The dial window may be null (nothing is
    // dialled then).
    static std::shared_ptr<BonjourServerService> make(std::shared_ptr<BonjourServer> server, std::shared_ptr<DialWindowService> dialWindow,
                                                      BonjourWindowEnvironment windowEnvironment, QString nibPath);
    // The program's: the shared service, the standard window environment, "BonjourWindow.ui"
    // of the main bundle.
    static std::shared_ptr<BonjourServerService> makeForRun(std::shared_ptr<DialWindowService> dialWindow);
    ~BonjourServerService() override;

    void startBonjourServer() override;
    void stop() override;
    bool isRunning() const override;
    QList<std::pair<QString, std::shared_ptr<Contact>>> contacts() override;
    void reresolve() override;
    void setNewRemoteCallInfo(const RemoteCallInfo& info) override;
    void showBonjourWindow() override;
    void hideBonjourWindow() override;

    // The window's controller; null before the first show.
    BonjourWindowController* windowController() const { return m_windowController.get(); }

private:
    class Dialing;
    BonjourServerService() = default;

    std::shared_ptr<BonjourServer> m_server;
    std::unique_ptr<Dialing> m_dialing;
    BonjourWindowEnvironment m_windowEnvironment;
    QString m_nibPath;
    std::unique_ptr<BonjourWindowController> m_windowController;
};
