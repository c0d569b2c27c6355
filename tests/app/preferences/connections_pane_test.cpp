// The Connections pane: the list, adding, removing, the default connection, the tabs of
// each connection, the plug-in's advanced view, the ring tones and the lock.

#include "preferences_fixture.h"

#include "preferences/connection_type_names.h"
#include "preferences/RingTones.h"

#include "file_contents.h"

#include "core/class_registry.h"

#include <gmock/gmock.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace velmor::test {
namespace {

TEST(ConnectionTypeNames, PreferredTypesFirstThenTheOthersSortedOnceEach)
{
    // The repeated Basic appears once, and alpha comes before Basic because the sort ignores
    // letter case. The two preferred names lead in their own fixed order, not in the order given.
    EXPECT_EQ(connectionTypeNamesForPopup({u"Basic"_s, u"Corvane USB"_s, u"alpha"_s, u"Basic"_s, u"IP Phone"_s}),
              (QStringList{u"IP Phone"_s, u"Corvane USB"_s, u"alpha"_s, u"Basic"_s}));
    // Plain alphabetical sorting would swap these two, so the preferred order decides here as
    // well.
    EXPECT_EQ(connectionTypeNamesForPopup({u"Lorvanti"_s, u"Corvane USB"_s}), (QStringList{u"Lorvanti"_s, u"Corvane USB"_s}));
    EXPECT_TRUE(connectionTypeNamesForPopup({}).isEmpty());
}

// A visible entry may be a folder, such as Bells. Names lose their suffix while paths keep it, and
// both lists share one index, so row i of one belongs to row i of the other.
TEST(RingTonesScan, TakesEveryVisibleEntryOfEachFolderInOrder)
{
    QTemporaryDir root;
    const QString first = root.filePath(u"first"_s), second = root.filePath(u"second"_s);
    QDir().mkpath(first + u"/Bells"_s);
    QDir().mkpath(second);
    writeFile(first + u"/Ring.wav"_s, "x");
    writeFile(first + u"/.hidden.wav"_s, "x");
    writeFile(second + u"/Chime.ogg"_s, "x");

    // The missing folder in the middle is passed over without ending the scan. Folders keep the
    // order given: sorting the whole result would put Chime before Ring.
    const RingTones tones = RingTones::scanFolders({first, root.filePath(u"missing"_s), second});

    EXPECT_EQ(tones.names, (QStringList{u"Bells"_s, u"Ring"_s, u"Chime"_s}));
    EXPECT_EQ(tones.paths, (QStringList{first + u"/Bells"_s, first + u"/Ring.wav"_s, second + u"/Chime.ogg"_s}));
}

class ConnectionsPaneTest : public PreferencesFixture {
protected:
    // Reads the texts from the table itself, so a list that was not refreshed after a change fails
    // the comparison even when the manager is right.
    QStringList rowNames()
    {
        QStringList names;
        auto* table = control<QTableWidget>(u"connectionsTable"_s);
        for (int row = 0; row < table->rowCount(); ++row)
            names.append(table->item(row, 0)->text());
        return names;
    }
    QString selectedName()
    {
        const auto connection = controller->selectedConnection();
        return connection ? connection->name().value_or(QString()) : u"<none>"_s;
    }
};

TEST_F(ConnectionsPaneTest, WithOneTypeTheAddButtonAddsAnActiveNewConnectionAtOnce)
{
    // With a single type there is nothing to choose, so the click adds the connection without
    // opening the panel that the next test covers.
    installTestPlugins({u"TestLine"_s});
    open();
    controller->showWindow();

    click(u"addConnectionButton"_s);

    ASSERT_EQ(manager->connectionList().connections().size(), 1);
    const auto added = manager->connectionList().connections().first();
    // The new connection is also selected, so the checkbox and the tabs checked below are its own.
    EXPECT_EQ(controller->selectedConnection(), added);
    EXPECT_TRUE(added->isNewConnection());
    // The active flag is looked up in the copy that the window edits, the same one the checkbox
    // shows.
    EXPECT_EQ(added->displayConfiguration()->value(u"isActive"_s), Value(true));
    EXPECT_EQ(store->connectionDescriptions().size(), 1); // stored at once
    EXPECT_TRUE(control<QCheckBox>(u"activeCheckbox"_s)->isChecked());
    EXPECT_TRUE(alerts->shown().isEmpty());
    // The plug-in's own tabs.
    EXPECT_EQ(controller->shownConnectionTabs(), (QStringList{u"Info"_s, u"Server"_s, u"Phone"_s, u"Advanced"_s}));
}

TEST_F(ConnectionsPaneTest, WithSeveralTypesTheUserChoosesOneOrCancels)
{
    // The panel's buttons take the program's texts.
    writeFile(resourcesFolder() + u"/en.lproj/Localizable.strings"_s,
              "\"Panel button: OK\" = \"Add\";\n\"Panel button: Cancel\" = \"Dismiss\";\n");
    // The strings file is written first, then the bundle is made the main one, and the window
    // opens last, so the buttons find these texts when they get theirs.
    Bundle::setMainBundle(Bundle::bundleWithPath(applicationsFolder() + u"/Velmor"_s));
    installTestPlugins({u"TestLine"_s, u"TestTCPLine"_s});
    open();
    controller->showWindow();
    auto* panel = control<QDialog>(u"addConnectionPanel"_s);
    auto* types = control<QComboBox>(u"connectionTypePopup"_s);
    auto* buttons = control<QDialogButtonBox>(u"addConnectionButtons"_s);

    // The click returns while the panel is still open, so the test can go on to press its buttons.
    // A panel that blocked until closed would hang here.
    click(u"addConnectionButton"_s);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(types->count(), 2);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text(), u"Add"_s);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), u"Dismiss"_s);
    // Cancelling leaves the list empty, and the panel has to open again for the second try.
    buttons->button(QDialogButtonBox::Cancel)->click();
    EXPECT_TRUE(manager->connectionList().connections().isEmpty());

    click(u"addConnectionButton"_s);
    // Picked by its text because the order in the popup is decided by the sorting of the type
    // names, not by the order of installation.
    types->setCurrentIndex(types->findText(u"Test TCP Line"_s));
    buttons->button(QDialogButtonBox::Ok)->click();

    ASSERT_EQ(manager->connectionList().connections().size(), 1);
    EXPECT_EQ(manager->connectionList().connections().first()->plugin()->pluginName(), u"Test TCP Line"_s);
}

// No plug-in ships with the program: without one the alert says where the plug-in of the
// user's telephone system goes, in the shipped strings' words and with the real folders,
// rather than asking for a reinstall that cannot help.
TEST_F(ConnectionsPaneTest, WithoutAnyPlugInTheAlertSaysWhereOneGoes)
{
    const QString strings = resourcesFolder() + u"/en.lproj/Localizable.strings"_s;
    QDir().mkpath(QFileInfo(strings).path());
    // QFile::copy does not overwrite an existing file, so an earlier one is removed first. That
    // there may be none to remove does not matter, and the result is not checked.
    QFile::remove(strings);
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMOR_RESOURCES_DIR "/en.lproj/Localizable.strings"), strings));
    Bundle::setMainBundle(Bundle::bundleWithPath(applicationsFolder() + u"/Velmor"_s));
    open();
    // Capturing starts before the click, since the log line is written while the click is handled.
    CapturedStderr log;
    click(u"addConnectionButton"_s);

    ASSERT_EQ(alerts->shown().size(), 1);
    const Alert& alert = alerts->shown().first().alert;
    EXPECT_EQ(alert.messageText, u"No telephony plug-in is installed"_s);
    const QString userFolder = qEnvironmentVariable("XDG_DATA_HOME") + u"/Velmor/PlugIns"_s;
    // With an empty variable the expected folder would shrink to "/Velmor/PlugIns" and the checks
    // below would compare against a path nobody means.
    ASSERT_FALSE(qEnvironmentVariable("XDG_DATA_HOME").isEmpty());
    // The line breaks on both sides are part of the check: the folder must stand on a line of its
    // own.
    EXPECT_TRUE(alert.informativeText.contains(u'\n' + userFolder + u'\n')) << alert.informativeText.toStdString();
    EXPECT_TRUE(alert.informativeText.contains(u'\n' + Bundle::mainBundle()->builtInPlugInsPath() + u'\n'))
        << alert.informativeText.toStdString();
    EXPECT_TRUE(alert.informativeText.contains(u".velmorconnection"_s));
    EXPECT_FALSE(alert.informativeText.contains(u"reinstall"_s));
    EXPECT_FALSE(alert.informativeText.contains(u"%"_s)) << "every placeholder filled";
    // The folders named are where the plug-ins are looked for.
    EXPECT_TRUE(QKConnectionManager::plugInFolders().contains(userFolder));
    // The built-in folder is searched first, ahead of the user's own.
    EXPECT_EQ(QKConnectionManager::plugInFolders().first(), Bundle::mainBundle()->builtInPlugInsPath());
    EXPECT_THAT(log.text().toStdString(), testing::HasSubstr("Cannot add connection because there is no available connection type."));
    EXPECT_TRUE(manager->connectionList().connections().isEmpty());
}

TEST_F(ConnectionsPaneTest, RemovingSelectsTheConnectionThatTakesThePlace)
{
    for (const QString& name : {u"A"_s, u"B"_s, u"C"_s, u"D"_s})
        addScripted(name);
    open();
    controller->showWindow();

    // Row 2 is C. Once it is gone D moves up into row 2 and takes over the selection.
    controller->selectConnectionAtIndex(2);
    click(u"removeConnectionButton"_s);
    EXPECT_EQ(rowNames(), (QStringList{u"A"_s, u"B"_s, u"D"_s}));
    EXPECT_EQ(selectedName(), u"D"_s);
    EXPECT_EQ(store->connectionDescriptions().size(), 3); // gone from the store at once

    // D is now in the last row and nothing follows to take its place, so the selection falls back
    // to the new last row, B.
    click(u"removeConnectionButton"_s); // the last one
    EXPECT_EQ(selectedName(), u"B"_s);

    // A and B are left. Removing A puts B into row 0 and selects it, which is why the second click
    // needs no selection of its own.
    controller->selectConnectionAtIndex(0);
    click(u"removeConnectionButton"_s);
    click(u"removeConnectionButton"_s);
    EXPECT_EQ(selectedName(), u"<none>"_s);
    // Without a selection the settings count as locked, and the tab that belongs to a connection
    // type goes away.
    EXPECT_FALSE(controller->selectedConnectionSettingsAreUnlocked());
    EXPECT_FALSE(controller->shownConnectionTabs().contains(u"Advanced"_s));
}

TEST_F(ConnectionsPaneTest, OnlyOneConnectionStaysMarkedDefault)
{
    const auto a = addScripted(u"A"_s, {{u"isDefault"_s, true}});
    const auto b = addScripted(u"B"_s);
    open();
    controller->showWindow();

    controller->selectConnectionAtIndex(1);
    // Ticking B also clears the mark on A. Both changes are made in the copies the window edits,
    // so the live settings still name A.
    click(u"defaultCheckbox"_s);

    EXPECT_EQ(b->displayConfiguration()->value(u"isDefault"_s), Value(true));
    EXPECT_EQ(a->displayConfiguration()->value(u"isDefault"_s), Value(false)); // the number NO
    EXPECT_TRUE(a->configuration()->boolForKey(u"isDefault"_s));               // until closing

    // Unticking does not hand the mark to another connection; having no default at all is an
    // allowed state.
    click(u"defaultCheckbox"_s); // unticked: nobody else changes
    EXPECT_EQ(a->displayConfiguration()->value(u"isDefault"_s), Value(false));
    EXPECT_EQ(b->displayConfiguration()->value(u"isDefault"_s), Value(false));
}

TEST_F(ConnectionsPaneTest, ACopyReplacedOnReopeningNoLongerReachesTheWindow)
{
    const auto a = addScripted(u"A"_s);
    open();
    controller->showWindow();
    // Someone else (a plug-in's panel) still holds the copy the window showed first.
    const MutableDictionary::Ptr firstCopy = a->displayConfiguration();
    closeWindow();
    controller->showWindow();
    // Compares the two pointers. If reopening kept the same copy, the rest of the test would prove
    // nothing.
    ASSERT_NE(a->displayConfiguration(), firstCopy);
    // The controller goes away while the first copy lives on. An observer still registered on that
    // copy would now point into a destroyed object, and the next write would call it.
    controller.reset();

    firstCopy->setValue(u"name"_s, u"Renamed"_s); // under the sanitizers, a use after free when still heard
    EXPECT_EQ(firstCopy->value(u"name"_s), Value("Renamed"));
}

TEST_F(ConnectionsPaneTest, BeforeTheFirstShowingAnActiveConnectionIsPreferredSearchingBackwardsFirst)
{
    addScripted(u"A"_s);
    addScripted(u"B"_s, {}, false);
    addScripted(u"C"_s, {}, false);
    addScripted(u"D"_s);
    open();
    // Row 2 is C, which is inactive. The search goes backwards past the inactive B to A, although
    // the active D is the nearer neighbour on the other side.
    controller->selectConnectionAtIndex(2);
    controller->updateConnectionList();
    EXPECT_EQ(selectedName(), u"A"_s);

    controller->showWindow();
    // The same steps as before, but after the window was shown: the inactive C now stays selected
    // instead of giving way to A.
    controller->selectConnectionAtIndex(2);
    controller->updateConnectionList();
    EXPECT_EQ(selectedName(), u"C"_s); // from the first showing on, the selection stays
}

TEST_F(ConnectionsPaneTest, TheServerAndAdvancedTabsFollowTheSelectedConnectionsType)
{
    installTestPlugins({u"TestLine"_s});
    addScripted(u"Plain"_s);
    open();
    controller->showWindow();
    // The added connection becomes the selected one, so the tabs are already those of its type.
    // The scripted connection in row 0 has neither a Server nor an Advanced tab.
    controller->addConnectionWithIdentifier(u"org.velmor.test.TestLine"_s);
    EXPECT_EQ(controller->shownConnectionTabs(), (QStringList{u"Info"_s, u"Server"_s, u"Phone"_s, u"Advanced"_s}));
    auto* container = control<QWidget>(u"connectionAdvancedSettingsViewContainer"_s);
    // Finding the plug-in's view inside the container shows that the tab has its content and not
    // just a title.
    EXPECT_TRUE(container->findChild<QWidget*>(u"advancedView"_s));

    // Going back takes both tabs away again, so the set is worked out anew when the selection
    // changes.
    controller->selectConnectionAtIndex(0);
    EXPECT_EQ(controller->shownConnectionTabs(), (QStringList{u"Info"_s, u"Phone"_s}));
}

TEST_F(ConnectionsPaneTest, TheAdvancedViewEditsTheSelectedConnectionUntilClosing)
{
    installTestPlugins({u"TestLine"_s});
    open();
    controller->showWindow();
    // Two connections of one type, both starting with the host pbx-a. A value written to the wrong
    // one of the two would show at once.
    const auto first = controller->addConnectionWithIdentifier(u"org.velmor.test.TestLine"_s);
    const auto second = controller->addConnectionWithIdentifier(u"org.velmor.test.TestLine"_s);
    controller->selectConnectionAtIndex(0);

    // Looked up after the selection is back on the first connection, so that the field belongs to
    // the view now shown for it.
    auto* host = control<QWidget>(u"connectionAdvancedSettingsViewContainer"_s)->findChild<QLineEdit*>(u"pbxHost"_s);
    ASSERT_TRUE(host);
    host->setText(u"pbx-b"_s);
    // QLineEdit::setText clears the modified flag, so the flag is set afterwards to make the text
    // count as typed by the user. In the other order the edit would look untouched.
    host->setModified(true);
    controller->selectConnectionAtIndex(1); // commits the panel's pending edit

    EXPECT_EQ(first->displayConfiguration()->stringForKey(u"pbxHost"_s), u"pbx-b"_s);
    // The pending text belongs to the connection being left. Had the selection moved before the
    // commit, pbx-b would have landed here.
    EXPECT_EQ(second->displayConfiguration()->stringForKey(u"pbxHost"_s), u"pbx-a"_s);
    EXPECT_EQ(first->configuration()->stringForKey(u"pbxHost"_s), u"pbx-a"_s);

    // Closing copies the edited settings into the live ones, which still had pbx-a just before.
    closeWindow();
    EXPECT_EQ(first->configuration()->stringForKey(u"pbxHost"_s), u"pbx-b"_s);
}

TEST_F(ConnectionsPaneTest, ALockedTypeOpensOnlyWithTheAuthoritysConsent)
{
    const auto locked = addScripted(u"Locked"_s);
    // The plug-in is set before the window opens, so the pane finds a locked type at its first
    // showing.
    locked->setPlugin(std::make_shared<LockedPlugin>());
    open();
    controller->showWindow();
    auto* name = control<QLineEdit>(u"nameField"_s);
    EXPECT_FALSE(controller->selectedConnectionSettingsAreUnlocked());
    EXPECT_FALSE(name->isEnabled());
    EXPECT_TRUE(control<QWidget>(u"authorizationView"_s)->isVisible());

    click(u"authorizationLockButton"_s);
    // The click does no more than ask; the lock waits for the answer, which the test gives by hand
    // afterwards.
    EXPECT_EQ(authorization->asked, QStringList{kUnlockConnectionSettingsAction});
    // An authority that cannot be reached counts as a refusal. The settings stay locked and the
    // reason is shown to the user.
    answerAuthority(AuthorizationResult::Unavailable, u"polkit is not installed"_s);
    EXPECT_FALSE(controller->selectedConnectionSettingsAreUnlocked());
    EXPECT_EQ(control<QLabel>(u"authorizationStatusLabel"_s)->text(), u"polkit is not installed"_s);

    // The failed attempt does not block a new one: the same button asks a second time.
    click(u"authorizationLockButton"_s);
    answerAuthority(AuthorizationResult::Authorized);
    EXPECT_TRUE(controller->selectedConnectionSettingsAreUnlocked());
    EXPECT_TRUE(name->isEnabled());

    click(u"authorizationLockButton"_s); // closes it again
    EXPECT_FALSE(controller->selectedConnectionSettingsAreUnlocked());
    // Two questions in total, one for each attempt to open. Closing the lock needs no consent and
    // adds none.
    EXPECT_EQ(authorization->asked.size(), 2);
}

TEST_F(ConnectionsPaneTest, ATypeThatAsksForNothingIsNeverLocked)
{
    addScripted(u"Plain"_s);
    open();
    controller->showWindow();
    // Open from the first showing, with the lock view out of sight and without a question to the
    // authority.
    EXPECT_TRUE(controller->selectedConnectionSettingsAreUnlocked());
    EXPECT_FALSE(control<QWidget>(u"authorizationView"_s)->isVisible());
    EXPECT_TRUE(authorization->asked.isEmpty());
}

TEST_F(ConnectionsPaneTest, AConnectionRingsWithAToneThatExistsAndPreviewsIt)
{
    const QString tones = resourcesFolder() + u"/RingTones"_s;
    QDir().mkpath(tones);
    // The tones are in place before the window opens, so they are there when it fills the popup:
    // Bell in row 0 and Chime in row 1.
    writeFile(tones + u"/Bell.wav"_s, "x");
    writeFile(tones + u"/Chime.wav"_s, "x");
    // Both connections name a file that is gone, but one of them rings and the other does not.
    // That difference decides whether the path is replaced.
    const auto ringing = addScripted(u"Ringing"_s, {{u"usesRingTone"_s, true}, {u"ringTonePath"_s, u"/gone.wav"_s}});
    const auto silent = addScripted(u"Silent"_s, {{u"ringTonePath"_s, u"/gone.wav"_s}});
    open();
    controller->showWindow();

    // Showing the ringing connection is enough to replace the dead path with the first tone found,
    // Bell.
    EXPECT_EQ(ringing->displayConfiguration()->stringForKey(u"ringTonePath"_s), tones + u"/Bell.wav"_s);
    auto* popup = control<QComboBox>(u"ringTonePopup"_s);
    popup->setCurrentIndex(1);
    // Qt emits activated for a choice made by the user and not for setCurrentIndex, so the test
    // sends the signal itself.
    emit popup->activated(1);
    EXPECT_EQ(ringing->displayConfiguration()->stringForKey(u"ringTonePath"_s), tones + u"/Chime.wav"_s);
    click(u"playRingToneButton"_s);
    // The second click plays the tone again; the button does not switch between play and stop.
    click(u"playRingToneButton"_s);
    EXPECT_EQ(sounds->played, (QStringList{tones + u"/Chime.wav"_s, tones + u"/Chime.wav"_s}));

    controller->selectConnectionAtIndex(1);
    // A connection that does not ring keeps its path even though the file is missing: selecting it
    // must not change its settings.
    EXPECT_EQ(silent->displayConfiguration()->stringForKey(u"ringTonePath"_s), u"/gone.wav"_s);
    // The popup falls back to the first row for display, and that row is not written into the
    // connection.
    EXPECT_EQ(popup->currentIndex(), 0);
}

} // namespace
} // namespace velmor::test

namespace velmor::test {
namespace {

// Stands for the IP phones' connection class, which a plug-in registers by that name.
class IPPhoneLikeConnection final : public ScriptedConnection {};

TEST_F(ConnectionsPaneTest, TheTrunkLineTextFollowsTheConnectionClassAndTheEdition)
{
    // A static local runs its initialiser once in a process, so repeating the test reuses the
    // first result instead of registering the name again.
    static const bool registered = ClassRegistry::shared().registerType<IPPhoneLikeConnection>(u"QKIPPhoneConnection"_s);
    ASSERT_TRUE(registered);
    addScripted(u"Plain"_s);
    auto phone = std::make_shared<IPPhoneLikeConnection>();
    phone->initWithConfiguration(MutableDictionary::create({{u"name"_s, u"Phone"_s}, {u"isActive"_s, true}}), nullptr);
    // The phone goes in behind Plain and so has row 1, the number used in the cases below.
    manager->connectionList().addConnection(phone);
    // Declared outside the loop because the callback captures it by reference and reads the value
    // of the current case.
    bool yuvo = false;

    struct Case {
        int row;
        bool yuvo;
        QString text;
    };
    // The words "if any" need both conditions, the phone class and an edition that is not yuvo.
    // Changing either one gives the plain text.
    const Case cases[] = {
        {0, false, u"Number of your trunk line (without ext)"_s},
        {1, false, u"Number of your trunk line (without ext if any)"_s},
        {1, true, u"Number of your trunk line (without ext)"_s},
    };
    for (const Case& c : cases) {
        // The edition callback is handed over when the controller is initialised, so each case
        // builds a new controller instead of switching a running one.
        controller = std::make_unique<PreferencesPanelController>();
        PreferencesPanelController::Environment e = environment();
        yuvo = c.yuvo;
        e.isYuvoApp = [&yuvo] { return std::optional<bool>(yuvo); };
        ASSERT_TRUE(controller->initWithScriptFiles({}, e));
        controller->showWindow();
        controller->selectConnectionAtIndex(c.row);
        EXPECT_EQ(control<QLabel>(u"trunkNumberDescription"_s)->text(), c.text) << c.row << c.yuvo;
        // The title is the same in the three cases; only the description below it depends on class
        // and edition.
        EXPECT_EQ(control<QLabel>(u"trunkNumberTitle"_s)->text(), u"Trunk Number: (plugin specific)"_s);
    }
    phone->setManager(nullptr);
}

} // namespace
} // namespace velmor::test
