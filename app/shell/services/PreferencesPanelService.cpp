/*
 * Connects the preferences window to the application. The constructor only stores the delegate's
 * callbacks and wraps the caller cards for the test button; initWithScriptFiles() then fills the
 * controller's environment from them and creates the controller. Until that has succeeded, the
 * other calls do nothing.
 */
#include "shell/services/PreferencesPanelService.h"

#include "shell/editions.h"

#include "preferences/PreferencesPanelController.h"

#include "system/polkit_authorization.h"
#include "system/xdg_url_scheme_handlers.h"
#include "ui/qt_alerts.h"
#include "ui/qt_sounds.h"

#include "foundation/QKLog.h"

PreferencesPanelService::PreferencesPanelService(std::shared_ptr<CallerCardService> callerCards, DelegateAnswers answers)
    : m_testCards(std::make_shared<TestCallerCards>(std::move(callerCards))),
      m_answers(std::move(answers))
{}

// Defined where PreferencesPanelController is complete, as deleting it through the unique_ptr
// requires.
PreferencesPanelService::~PreferencesPanelService() = default;

void PreferencesPanelService::initWithScriptFiles(const QStringList& scriptFiles)
{
    PreferencesPanelController::Environment environment;
    environment.alerts = std::make_shared<velmor::QtAlerts>();
    environment.sounds = std::make_shared<velmor::QtSounds>();
    environment.authorization = velmor::makePolkitAuthorization();
    environment.urlSchemeHandlers = velmor::makeXdgURLSchemeHandlers();
    // An empty answer stays empty: the controller treats it as the absent delegate.
    environment.applicationIsShuttingDown = m_answers.applicationIsShuttingDown;
    // The callbacks are copied, not called, so each answer is the one that holds when the
    // controller asks.
    environment.validateSettingsAndConnections = m_answers.validateSettingsAndConnections;
    environment.availableScriptFiles = m_answers.availableScriptFiles;
    environment.isYuvoApp = [] { return std::optional<bool>(isYuvoApp()); };
    environment.ownDesktopFileID = QStringLiteral("org.velmor.Velmor.desktop");
    environment.formerDesktopFileIDs = {QStringLiteral("velmor.desktop")}; // before the bus name gave the id
    // Held weakly so the controller's callback does not keep the test cards alive. Members are
    // destroyed in reverse order, m_testCards before m_controller, so a late call during teardown
    // finds nothing to lock and does nothing.
    std::weak_ptr<TestCallerCards> cards = m_testCards;
    environment.showTestCallerCard = [cards] {
        if (const std::shared_ptr<TestCallerCards> testCards = cards.lock())
            testCards->showNext();
    };

    auto controller = std::make_unique<PreferencesPanelController>();
    // Kept only after a successful load; otherwise the local controller is freed and m_controller
    // stays as it was, null on a first call.
    if (controller->initWithScriptFiles(scriptFiles, std::move(environment)))
        m_controller = std::move(controller);
}

void PreferencesPanelService::updateConnectionList()
{
    if (m_controller)
        m_controller->updateConnectionList();
}

void PreferencesPanelService::showWindow()
{
    if (m_controller)
        m_controller->showWindow();
}
