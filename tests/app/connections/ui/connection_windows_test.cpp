// The CTI simulation window and the telephony error panel, loaded from their interface
// files and driven as the user drives them (offscreen).

#include "connection_manager_fixture.h"

#include "connections/ui/QKCtiSimulationWindowController.h"
#include "connections/ui/QKTelephonyErrorPanelController.h"

#include "core/user_defaults.h"

#include "captured_stderr.h"
#include "window_images.h"

#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace velmor::test {
namespace {

// Gives each test a simulation window controller joined to the base fixture's connection manager,
// plus helpers that type, click and find open error panels.
class ConnectionWindowsTest : public ConnectionManagerFixture {
protected:
    ConnectionWindowsTest()
    {
        // The interface files are in place before any window is asked for. Failures are reported
        // with EXPECT, since ASSERT macros cannot be used in a constructor.
        for (const QString& file : {u"CtiSimulationWindow.ui"_s, u"TelephonyErrorPanel.ui"_s})
            EXPECT_TRUE(QFile::copy(QDir(QStringLiteral(VELMOR_RESOURCES_DIR)).filePath(file), QDir(resourcesFolder()).filePath(file)))
                << file.toStdString();
        simulation.init();
        simulation.setConnectionManager(manager);
    }
    ~ConnectionWindowsTest() override
    {
        // Panels left open are released on the next turn of the event loop.
        for (QWidget* panel : errorPanels())
            panel->close();
        // Stands in for that turn of the loop, so it has to follow the closing. Without it a panel
        // could outlast its test and be found by the next one.
        QCoreApplication::sendPostedEvents();
    }

    QLineEdit* numberField() { return simulation.window()->findChild<QLineEdit*>(u"numberTextField"_s); }
    void press(QWidget* window, const QString& button)
    {
        // A failed ASSERT leaves only this helper, not the calling test. click() runs the
        // connected slots before it returns, so results can be checked straight afterwards.
        auto* control = window->findChild<QAbstractButton*>(button);
        ASSERT_TRUE(control);
        control->click();
    }
    void simulate(const QString& number)
    {
        // The helpers below dereference the window, so it is checked first.
        ASSERT_TRUE(simulation.window());
        numberField()->setText(number);
        press(simulation.window(), u"simulateButton"_s);
    }
    // Searches the application's top-level widgets, because displayErrorPanelWithError hands the
    // tests no controller. Hidden panels are skipped: a closed one still exists until posted
    // events are processed. The list is a copy, so callers may close panels while looping over it.
    static QList<QWidget*> errorPanels()
    {
        QList<QWidget*> panels;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == u"TelephonyErrorPanel" && widget->isVisible())
                panels.append(widget);
        }
        return panels;
    }
    static QString field(QWidget* panel, const QString& name) { return panel->findChild<QLabel*>(name)->text(); }

    // As a member of the derived fixture it is destroyed before the members of the base fixture.
    QKCtiSimulationWindowController simulation;
};

TEST_F(ConnectionWindowsTest, ASimulatedCallRingsAndEndsOnTheDefaultConnection)
{
    // The four codes joined behind a plus sign give the device's number: 49, 30, 1234 and 56
    // become +4930123456.
    addScripted(u"Office"_s,
                {{u"countryCode"_s, u"49"_s}, {u"areaCode"_s, u"30"_s}, {u"companyCode"_s, u"1234"_s}, {u"deviceCode"_s, u"56"_s}});

    simulate(u"123"_s);

    // Order matters: the call is delivered with 123 as the caller, then cleared on the same
    // device.
    EXPECT_EQ(application->events,
              (QStringList{u"delivered alerting=+4930123456 calling=123 called=+4930123456"_s, u"cleared monitored=+4930123456"_s}));
    EXPECT_EQ(UserDefaults::standard().objectForKey(u"LastSimulatedCallerID"_s), Value("123"));

    // The number is offered again whenever the window becomes active.
    numberField()->clear();
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and the field can be checked on the next line. The field was cleared first, so 123 can only
    // have been put back by the activation.
    QEvent activation(QEvent::WindowActivate);
    QCoreApplication::sendEvent(simulation.window(), &activation);
    EXPECT_EQ(numberField()->text(), u"123"_s);
}

TEST_F(ConnectionWindowsTest, AFaultInTheCallHandlingIsLoggedAndTheWindowGoesOn)
{
    addScripted(u"Office"_s,
                {{u"countryCode"_s, u"49"_s}, {u"areaCode"_s, u"30"_s}, {u"companyCode"_s, u"1234"_s}, {u"deviceCode"_s, u"56"_s}});
    application->raisesOnDeliveredEvent = true;

    // Must exist before the call is simulated, or the log line is missed.
    CapturedStderr log;
    simulate(u"123"_s);
    EXPECT_THAT(log.text().toStdString(),
                testing::HasSubstr("Caught exception: NSInternalInconsistencyException / the call handling failed"));

    application->raisesOnDeliveredEvent = false;
    // Drops whatever the failed call recorded, so that the count below belongs to the second call
    // alone: one delivered and one cleared event.
    application->events.clear();
    simulate(u"456"_s);
    EXPECT_EQ(application->events.size(), 2);
}

TEST_F(ConnectionWindowsTest, WithoutADefaultConnectionNothingRingsButTheNumberIsKept)
{
    // Passes false where the other tests leave the argument out, and no event may follow.
    addScripted(u"Old"_s, {}, false);

    simulate(u" 0 30-1 "_s);

    EXPECT_TRUE(application->events.isEmpty());
    // The text is stored as typed, with its blanks and hyphen.
    EXPECT_EQ(UserDefaults::standard().objectForKey(u"LastSimulatedCallerID"_s), Value(" 0 30-1 "));
}

TEST_F(ConnectionWindowsTest, MainStatesRenderToPngFiles)
{
    ASSERT_TRUE(simulation.window());
    renderWindow(simulation, u"CtiSimulationWindow-empty"_s);
    numberField()->setText(u"+49 30 1234567"_s);
    renderWindow(simulation, u"CtiSimulationWindow-number"_s);

    // A local controller, so this panel ends with the test and needs no OK or close.
    QKTelephonyErrorPanelController panel;
    ASSERT_TRUE(panel.init());
    panel.setError(u"Unknown device 4711"_s);
    panel.setPreviousRequest(u"MakeCall 4711"_s);
    renderWindow(panel, u"TelephonyErrorPanel"_s);
}

TEST_F(ConnectionWindowsTest, EveryErrorReportOpensAPanelOfItsOwn)
{
    QKTelephonyErrorPanelController::displayErrorPanelWithError(u"<b>Line busy</b>"_s, u"MakeCall 123"_s);
    // Without a previous request the field must be empty, which gives "Unknown device | " below.
    QKTelephonyErrorPanelController::displayErrorPanelWithError(u"Unknown device"_s, std::nullopt);

    const QList<QWidget*> panels = errorPanels();
    ASSERT_EQ(panels.size(), 2);
    QStringList shown;
    for (QWidget* panel : panels) {
        shown.append(field(panel, u"serverResponseField"_s) + u" | "_s + field(panel, u"previousRequestField"_s));
        // What the server sent is shown as it is, never as markup.
        EXPECT_EQ(panel->findChild<QLabel*>(u"serverResponseField"_s)->textFormat(), Qt::PlainText);
    }
    // The order of top-level widgets is not fixed. Sorting puts "<" before "U", which matches the
    // expected list.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{u"<b>Line busy</b> | MakeCall 123"_s, u"Unknown device | "_s}));
}

TEST_F(ConnectionWindowsTest, OkClosesThePanelAndReleasesIt)
{
    QKTelephonyErrorPanelController::displayErrorPanelWithError(u"Unknown device"_s, u"MakeCall 1"_s);
    ASSERT_EQ(errorPanels().size(), 1);
    // A QPointer turns null when its widget is destroyed, which is how the release is detected.
    QPointer<QWidget> panel = errorPanels().first();

    // OK hides the panel at once but must not destroy it yet: the next line still uses it, and the
    // slot of its own button has only just run.
    press(panel, u"okButton"_s);
    EXPECT_FALSE(panel->isVisible());
    QCoreApplication::sendPostedEvents();

    EXPECT_TRUE(panel.isNull()) << "the panel's controller was not released";
}

TEST_F(ConnectionWindowsTest, APanelClosedWithoutOkIsReleasedToo)
{
    QKTelephonyErrorPanelController::displayErrorPanelWithError(u"Unknown device"_s, u"MakeCall 1"_s);
    QPointer<QWidget> panel = errorPanels().first();

    // Closes the widget itself, as the window's close button would, so the release cannot depend
    // on the OK button.
    panel->close();
    QCoreApplication::sendPostedEvents();

    EXPECT_TRUE(panel.isNull());
}

} // namespace
} // namespace velmor::test
