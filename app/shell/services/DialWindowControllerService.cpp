/*
 * Builds the dial window's controller and passes the shell's requests on to it. A service is
 * handed out only once its controller has been initialised, so the forwarding methods use
 * m_controller without a null check. Callers must instead be ready for make() to return null.
 */
#include "shell/services/DialWindowControllerService.h"

#include "dialwindow/DialWindowController.h"

#include "foundation/QKLog.h"

#include "core/bundle.h"

std::shared_ptr<DialWindowControllerService> DialWindowControllerService::make(std::shared_ptr<ContactSearchController> contactSearch)
{
    // Looked up first, so that a missing interface file ends here with a log line and no
    // controller is created.
    const std::optional<QString> nib = velmor::Bundle::mainBundle()->pathForResource(QStringLiteral("DialWindow"), QStringLiteral("ui"));
    if (!nib) {
        QKLog::log(QStringLiteral("The dial window's interface file DialWindow.ui is missing: calls cannot be placed"));
        return nullptr;
    }
    // The constructor is private, which rules out std::make_shared. If init() fails below, this
    // pointer's end frees the half-made service and its controller.
    std::shared_ptr<DialWindowControllerService> service(new DialWindowControllerService);
    service->m_controller = std::make_unique<DialWindowController>();
    if (!service->m_controller->init(DialWindowEnvironment::standard(), *nib))
        return nullptr;
    // Given only to an initialised controller; the pointer may be null, as it is passed on
    // unchecked.
    service->m_controller->setContactSearchController(std::move(contactSearch));
    return service;
}

// Defined here because the unique_ptr needs the complete DialWindowController to delete it, and
// the header only declares that class.
DialWindowControllerService::~DialWindowControllerService() = default;

void DialWindowControllerService::showDialWindow()
{
    m_controller->showDialWindow();
}

void DialWindowControllerService::setDialWindowTitle(const QString& title)
{
    m_controller->setDialWindowTitle(title);
}

void DialWindowControllerService::closeCompletionWindow()
{
    m_controller->closeCompletionWindow();
}

void DialWindowControllerService::setLastCalledContact(const std::shared_ptr<Contact>& contact, bool quietly)
{
    m_controller->setLastCalledContact(contact, quietly);
}

void DialWindowControllerService::makeCallToNumber(const QString& number)
{
    m_controller->makeCallToNumber(number);
}

void DialWindowControllerService::makeCallToContact(const std::shared_ptr<Contact>& contact)
{
    m_controller->makeCallToContact(contact);
}

QWidget* DialWindowControllerService::window()
{
    return m_controller->window();
}

QList<QAction*> DialWindowControllerService::editMenuItems()
{
    return {m_controller->copyAction(), m_controller->clearAction()};
}

QList<QAction*> DialWindowControllerService::windowMenuItems()
{
    return {m_controller->toggleDialWindowStateAction()};
}

void DialWindowControllerService::validateMenuItems()
{
    m_controller->validateMenuItems();
}
