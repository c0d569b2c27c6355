/*
 * Ties the Bonjour server to the dial window and to the window of local users. Server requests are
 * forwarded to m_server, while contacts picked in the window reach the dial window through a
 * Dialing adapter. The window controller is made at the first showBonjourWindow() and then kept.
 * In the other direction the server can have the window hidden, through a callback that make()
 * sets and the destructor clears.
 */
#include "shell/services/BonjourServerService.h"

#include "foundation/QKLog.h"

#include "core/bundle.h"

#include <QWidget>

// The window's calls go to the dial window.
class BonjourServerService::Dialing final : public BonjourWindowDialing {
public:
    // `dialWindow` may be null; both calls are then ignored.
    explicit Dialing(std::shared_ptr<DialWindowService> dialWindow)
        : m_dialWindow(std::move(dialWindow))
    {}
    void setLastCalledContact(const std::shared_ptr<Contact>& contact, bool quietly) override
    {
        if (m_dialWindow)
            m_dialWindow->setLastCalledContact(contact, quietly);
    }
    void makeCallToContact(const std::shared_ptr<Contact>& contact) override
    {
        if (m_dialWindow)
            m_dialWindow->makeCallToContact(contact);
    }

private:
    std::shared_ptr<DialWindowService> m_dialWindow;
};

std::shared_ptr<BonjourServerService> BonjourServerService::make(std::shared_ptr<BonjourServer> server,
                                                                 std::shared_ptr<DialWindowService> dialWindow,
                                                                 BonjourWindowEnvironment windowEnvironment, QString nibPath)
{
    std::shared_ptr<BonjourServerService> service(new BonjourServerService);
    service->m_server = std::move(server);
    service->m_dialing = std::make_unique<Dialing>(std::move(dialWindow));
    service->m_windowEnvironment = std::move(windowEnvironment);
    service->m_nibPath = std::move(nibPath);
    // `server` must not be null here. The service owns a share of the server, so a strong
    // reference in this callback would close a cycle and neither would be freed. If the service is
    // already gone, the callback does nothing.
    service->m_server->setHideBonjourWindow([weak = std::weak_ptr<BonjourServerService>(service)] {
        if (const auto alive = weak.lock())
            alive->hideBonjourWindow();
    });
    return service;
}

std::shared_ptr<BonjourServerService> BonjourServerService::makeForRun(std::shared_ptr<DialWindowService> dialWindow)
{
    const std::optional<QString> nib = velmor::Bundle::mainBundle()->pathForResource(QStringLiteral("BonjourWindow"), QStringLiteral("ui"));
    // A missing interface file is not fatal: the empty path makes showBonjourWindow() return
    // early, and the server can be used without the window.
    if (!nib)
        QKLog::log(QStringLiteral("The Local Users window's interface file BonjourWindow.ui is missing: it cannot be shown"));
    return make(BonjourServer::sharedServer(), std::move(dialWindow), BonjourWindowEnvironment::standard(), nib.value_or(QString()));
}

BonjourServerService::~BonjourServerService()
{
    // The server is shared and can outlive this service, so it should not keep a callback that has
    // lost its target.
    if (m_server)
        m_server->setHideBonjourWindow({});
}

void BonjourServerService::startBonjourServer()
{
    m_server->startBonjourServer();
}

void BonjourServerService::stop()
{
    m_server->stop();
}

bool BonjourServerService::isRunning() const
{
    return m_server->isRunning();
}

QList<std::pair<QString, std::shared_ptr<Contact>>> BonjourServerService::contacts()
{
    QList<std::pair<QString, std::shared_ptr<Contact>>> list;
    // The local map keeps both iterators on the same container. QMap runs in key order, so the
    // list comes out sorted by its keys.
    const QMap<QString, std::shared_ptr<Contact>> contacts = m_server->contacts();
    for (auto it = contacts.cbegin(); it != contacts.cend(); ++it)
        list.append({it.key(), it.value()});
    return list;
}

void BonjourServerService::reresolve()
{
    m_server->reresolve();
}

void BonjourServerService::setNewRemoteCallInfo(const RemoteCallInfo& info)
{
    m_server->setNewRemoteCallInfo(info);
}

void BonjourServerService::showBonjourWindow()
{
    if (!m_windowController) {
        if (m_nibPath.isEmpty())
            return;
        auto controller = std::make_unique<BonjourWindowController>();
        // The controller becomes a member only once it is set up, so after a failure the next call
        // tries again from the start. It is given a bare pointer to m_dialing, which has to live
        // as long as the controller uses it.
        if (!controller->initWithDialWindowController(m_dialing.get(), m_windowEnvironment, m_nibPath))
            return;
        m_windowController = std::move(controller);
    }
    m_windowController->showWindow();
}

void BonjourServerService::hideBonjourWindow()
{
    // Asking whether the window is loaded first means that hiding a window not yet shown does
    // nothing. The controller stays for the next showBonjourWindow().
    if (m_windowController && m_windowController->isWindowLoaded())
        m_windowController->window()->hide();
}
