// A plug-in's advanced settings panel, loaded offscreen from the test plug-in's bundle and
// bound to the display configuration of the connection last asked for.

#include "telephony_test_support.h"

#include "QKTelephony/QKAdvancedConfigurationPanel.h"
#include "QKTelephony/ui/QKAdvancedConfigurationPanelController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::test;
using namespace Qt::StringLiterals;

namespace {

// Opens the advanced panel of the test plug-in and checks the binding both ways: from a
// connection's display configuration to the controls, and from edits back to it. A test prepares a
// connection with editedConnection(), asks the plug-in for the view with
// advancedViewForConnection() and then finds the controls by object name. The plug-in keeps one
// view, one controller and one binder, so asking for another connection binds the same controls
// anew. The live settings stay apart from the edited ones.
class AdvancedPanel : public testing::Test {
protected:
    std::shared_ptr<QKTelephonyConnection> editedConnection(const Dictionary& changes)
    {
        auto connection = makeConnection(plugin, testLineSettings(changes));
        // The panel edits the display configuration, so it has to be filled from the settings
        // before the view is asked for.
        connection->updateDisplayConfiguration();
        return connection;
    }

    // Both the widget type and the object name must match; otherwise the result is null.
    template <class T>
    static T* control(QWidget* view, const QString& name)
    {
        return view->findChild<T*>(name);
    }

    // GoogleTest makes a new fixture for each test, so the plug-in is asked for again each time;
    // the first test relies on it having no panel yet.
    std::shared_ptr<QKVelmorPlugin> plugin = testLinePlugin();
};

TEST_F(AdvancedPanel, ShowsAndEditsTheDisplayConfigurationOfTheConnection)
{
    ASSERT_TRUE(plugin);
    // The controller and the binder do not exist until a view is first asked for.
    EXPECT_EQ(plugin->advancedViewController(), nullptr);
    EXPECT_EQ(plugin->advancedConfigurationController(), nullptr);
    const auto connection = editedConnection({});

    QWidget* view = plugin->advancedViewForConnection(*connection);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->objectName(), u"advancedView"_s);
    // The framework's own panel controller, made by name.
    ASSERT_TRUE(std::dynamic_pointer_cast<QKAdvancedConfigurationPanelController>(plugin->advancedViewController()));
    // The controller works on the connection's own display configuration object, so edits need no
    // copying back.
    EXPECT_EQ(plugin->advancedViewController()->configuration(), connection->displayConfiguration());
    ASSERT_TRUE(plugin->advancedConfigurationController());

    // The bundle's defaults, as the controls show them.
    EXPECT_EQ(control<QLineEdit>(view, u"pbxHost"_s)->text(), u"pbx-a"_s);
    EXPECT_TRUE(control<QCheckBox>(view, u"useTLS"_s)->isChecked()); // "YES"
    EXPECT_EQ(control<QSpinBox>(view, u"lineCount"_s)->value(), 2);
    EXPECT_EQ(control<QComboBox>(view, u"transport"_s)->currentText(), u"udp"_s);

    QLineEdit* host = control<QLineEdit>(view, u"pbxHost"_s);
    // Selects the old text so that typing replaces it; without this the keys would be added to
    // "pbx-a".
    host->selectAll();
    QTest::keyClicks(host, u"pbx-z"_s);
    // Return ends the editing, which commits the text.
    QTest::keyClick(host, Qt::Key_Return);
    control<QCheckBox>(view, u"useTLS"_s)->click();
    control<QSpinBox>(view, u"lineCount"_s)->setValue(8);
    control<QComboBox>(view, u"transport"_s)->setCurrentIndex(0);

    const MutableDictionary::Ptr edited = connection->displayConfiguration();
    EXPECT_EQ(edited->value(u"pbxHost"_s), Value(u"pbx-z"_s));
    // The default was the string "YES", but the check box writes back a boolean.
    EXPECT_EQ(edited->value(u"useTLS"_s), Value(false));
    EXPECT_EQ(edited->value(u"lineCount"_s), Value(8));
    // The combo box stores the text of the chosen entry, not its index 0.
    EXPECT_EQ(edited->value(u"transport"_s), Value(u"tcp"_s));
    // The live settings change only when the edits are applied.
    EXPECT_EQ(connection->configuration()->value(u"pbxHost"_s), Value(u"pbx-a"_s));
}

TEST_F(AdvancedPanel, AllConnectionsOfThePlugInShareOneViewShowingTheLastAskedFor)
{
    ASSERT_TRUE(plugin);
    // Sets no line count, so it keeps the bundle's default of 2, which is compared further down.
    const auto first = editedConnection({{u"pbxHost"_s, u"first-host"_s}});
    const auto second = editedConnection({{u"pbxHost"_s, u"second-host"_s}, {u"lineCount"_s, 5}});

    QWidget* view = plugin->advancedViewForConnection(*first);
    ASSERT_TRUE(view);
    // Kept so that the objects can be compared after the second request.
    const std::shared_ptr<QKAdvancedConfigurationPanel> controller = plugin->advancedViewController();
    Binder* binder = plugin->advancedConfigurationController();

    EXPECT_EQ(plugin->advancedViewForConnection(*second), view);
    EXPECT_EQ(plugin->advancedViewController(), controller);
    EXPECT_EQ(plugin->advancedConfigurationController(), binder);
    // The same widgets now show the second connection's values, so the binding was moved and not
    // added to.
    EXPECT_EQ(controller->configuration(), second->displayConfiguration());
    EXPECT_EQ(control<QLineEdit>(view, u"pbxHost"_s)->text(), u"second-host"_s);
    EXPECT_EQ(control<QSpinBox>(view, u"lineCount"_s)->value(), 5);

    control<QSpinBox>(view, u"lineCount"_s)->setValue(9);
    EXPECT_EQ(second->displayConfiguration()->value(u"lineCount"_s), Value(9));
    // The first connection was bound earlier but must no longer receive edits.
    EXPECT_EQ(first->displayConfiguration()->value(u"lineCount"_s), Value(2));

    // Text still being typed is committed through the panel's binder.
    QLineEdit* host = control<QLineEdit>(view, u"pbxHost"_s);
    host->selectAll();
    // No Return follows, so the text is still only in the line edit when the binder is told to
    // commit.
    QTest::keyClicks(host, u"typed"_s);
    binder->commitEditing();
    EXPECT_EQ(second->displayConfiguration()->value(u"pbxHost"_s), Value(u"typed"_s));
    EXPECT_EQ(first->displayConfiguration()->value(u"pbxHost"_s), Value(u"first-host"_s));
}

TEST_F(AdvancedPanel, RecordsTheViewsHeightAsLoaded)
{
    ASSERT_TRUE(plugin);
    ScopedDefaults traces({{u"TraceGUILayout"_s, true}});
    const auto connection = editedConnection({});
    // The height is recorded while the view is being loaded, so the capture starts before the
    // request.
    CapturedStderr log;
    ASSERT_TRUE(plugin->advancedViewForConnection(*connection));
    EXPECT_EQ(plugin->advancedViewController()->initialHeightOfAdvancedViewContainer(), 170.0);
    // The log writes the height with six decimals, hence 170.000000 for 170.
    EXPECT_EQ(log.linesContaining(u"initialHeightOfAdvancedViewContainer: 170.000000"_s).size(), 1) << log.text().toStdString();
}

TEST_F(AdvancedPanel, TheButtonsOfThePanelCloseItsWindow)
{
    ASSERT_TRUE(plugin);
    const auto connection = editedConnection({});
    ASSERT_TRUE(plugin->advancedViewForConnection(*connection));
    // The view sits inside a dialog; the cast gives null if its window is of another kind.
    auto* dialog = qobject_cast<QDialog*>(plugin->advancedViewController()->window());
    ASSERT_TRUE(dialog);
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons);

    // open() returns at once, unlike exec(), so the test can click the button itself.
    dialog->open();
    buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    // The same dialog is opened again, so closing it must hide it and not delete it.
    dialog->open();
    buttons->button(QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(AdvancedPanel, APlugInWithoutAPanelHasNoView)
{
    const std::shared_ptr<QKVelmorPlugin> bare = QKTelephonyPluginLoader::loadPlugin(installedPluginBundle(u"NoOverride"_s));
    ASSERT_TRUE(bare);
    auto connection = std::make_shared<QKTelephonyConnection>();
    // Built by hand with empty settings, because this plug-in names no connection class.
    ASSERT_TRUE(connection->initWithConfiguration(MutableDictionary::create(), bare));
    connection->updateDisplayConfiguration();
    CapturedStderr log;
    EXPECT_EQ(bare->advancedViewForConnection(*connection), nullptr);
    // The failed request leaves no half-made controller behind.
    EXPECT_EQ(bare->advancedViewController(), nullptr);
    EXPECT_EQ(log.linesContaining(u"has no advanced configuration panel"_s).size(), 1) << log.text().toStdString();
}

} // namespace
