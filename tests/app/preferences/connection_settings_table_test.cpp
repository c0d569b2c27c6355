// The "Special" tab: the rows of a connection's other settings, what a save writes back
// and when the window saves and loads them.

#include "preferences_fixture.h"

#include "preferences/ConnectionSpecialSettingsModel.h"
#include "preferences/hidden_connection_keys.h"

#include <QCheckBox>

using namespace Qt::StringLiterals;

namespace velmor::test {
namespace {

using Model = ConnectionSpecialSettingsModel;

// Reads the keys through keyAt in row order, so comparing the result checks the sorting as well as
// which rows exist.
QStringList keys(const Model& model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.append(model.keyAt(row));
    return result;
}

// Takes the same route as an item view's editor, setData with EditRole. The returned bool is
// dropped, so a refused edit shows up only in what the model holds or saves afterwards.
void edit(Model& model, int row, int column, const QString& text)
{
    model.setData(model.index(row, column), text, Qt::EditRole);
}

TEST(HiddenConnectionKeys, TheNineGroupsMakeFiftySevenKeys)
{
    // The total is pinned: adding or dropping a key in one of the groups means changing this
    // number too.
    EXPECT_EQ(unmodifiableConnectionSpecialSettingsKeys().size(), 57);
    EXPECT_TRUE(unmodifiableConnectionSpecialSettingsKeys().contains(u"ipPhonePassword"_s));
    EXPECT_FALSE(unmodifiableConnectionSpecialSettingsKeys().contains(u"Server"_s)); // letter case counts
}

// The tests address rows by number. Loaded from this dictionary the rows are 0 alpha, 1 apiToken,
// 2 Beta, 3 lines and 4 zone; server gets no row.
class SpecialSettingsModelTest : public testing::Test {
protected:
    // Members are initialised before the constructor body runs, so both the dictionary and the
    // model exist here although they are declared further down.
    SpecialSettingsModelTest() { model.load(configuration); }

    MutableDictionary::Ptr configuration = MutableDictionary::create({{u"server"_s, u"pbx"_s},
                                                                      {u"zone"_s, u"1"_s},
                                                                      {u"Beta"_s, 0},
                                                                      {u"alpha"_s, u"a"_s},
                                                                      {u"apiToken"_s, u"tok-123"_s},
                                                                      {u"lines"_s, Array{u"x"_s}}});
    Model model;
};

TEST_F(SpecialSettingsModelTest, HidesTheHiddenKeysSortsWithoutCaseAndMasksSecrets)
{
    // Sorting by character code would put Beta first, because capital B (66) comes before small a
    // (97).
    EXPECT_EQ(keys(model), (QStringList{u"alpha"_s, u"apiToken"_s, u"Beta"_s, u"lines"_s, u"zone"_s}));
    // The two roles differ on purpose: the cell paints the mask, while an editor opened on it
    // starts empty and so does not reveal the token. An empty commit on such a row therefore
    // cannot mean "clear it".
    EXPECT_EQ(model.data(model.index(1, Model::ValueColumn), Qt::DisplayRole).toString(), Model::kMaskedValue);
    EXPECT_EQ(model.data(model.index(1, Model::ValueColumn), Qt::EditRole).toString(), QString());
    // The number 0 is a value like any other and must not be shown as an empty cell.
    EXPECT_EQ(model.data(model.index(2, Model::ValueColumn), Qt::DisplayRole).toString(), u"0"_s);

    // A dictionary that holds nothing but hidden keys gives an empty table, not blank rows.
    Model empty;
    empty.load(MutableDictionary::create({{u"server"_s, u"pbx"_s}, {u"isActive"_s, true}}));
    EXPECT_EQ(empty.rowCount(), 0);
}

TEST_F(SpecialSettingsModelTest, ASaveWritesOnlyWhatTheUserChanged)
{
    // Changed elsewhere after the load (another tab, a plug-in's panel): kept.
    configuration->setValue(u"zone"_s, u"2"_s);
    // The spaces in front and the line break behind are trimmed on the way in: "  b\n" is stored
    // as "b".
    edit(model, 0, Model::ValueColumn, u"  b\n"_s);

    ASSERT_TRUE(model.save());

    EXPECT_EQ(configuration->value(u"alpha"_s), Value("b"));
    // The model loaded "1" for this row and was not told of the change to "2". A save that wrote
    // back each row it holds would undo the other writer's work.
    EXPECT_EQ(configuration->value(u"zone"_s), Value("2"));
    EXPECT_EQ(configuration->value(u"Beta"_s), Value(0)); // untouched numbers stay numbers
    // Neither the mask nor the empty editor text may end up in the configuration.
    EXPECT_EQ(configuration->value(u"apiToken"_s), Value("tok-123"));
    EXPECT_EQ(configuration->value(u"lines"_s), Value(Array{u"x"_s}));
}

// Each case loads afresh, does one thing to the rows, saves and looks at a single key. An expected
// Value() means that nothing is stored under that key any more.
TEST_F(SpecialSettingsModelTest, RenamingClearingAndDeletingRemoveTheOldKeys)
{
    struct Case {
        const char* name;
        std::function<void(Model&)> act;
        QString key;
        Value expected;
    };
    const Case cases[] = {
        {"renamed K to L", [](Model& m) { edit(m, 0, Model::KeyColumn, u"omega"_s); }, u"alpha"_s, Value()},
        {"renamed: the new key", [](Model& m) { edit(m, 0, Model::KeyColumn, u"omega"_s); }, u"omega"_s, Value("a")},
        {"key cleared", [](Model& m) { edit(m, 0, Model::KeyColumn, u" "_s); }, u"alpha"_s, Value()},
        {"value cleared", [](Model& m) { edit(m, 3, Model::ValueColumn, QString()); }, u"zone"_s, Value()},
        {"row deleted", [](Model& m) { m.removeRowAt(0); }, u"alpha"_s, Value()},
        {"deleted and added again",
         [](Model& m) {
             // The removal marks alpha for deletion and the new row brings it back. The save has
             // to let the new row win, or the key would be lost.
             m.removeRowAt(0);
             const int row = m.addRow();
             edit(m, row, Model::KeyColumn, u"alpha"_s);
             edit(m, row, Model::ValueColumn, u"new"_s);
         },
         u"alpha"_s, Value("new")},
        {"a new row of a hidden key",
         [](Model& m) {
             // A hidden key typed by hand gets a row, but the save does not let it overwrite the
             // real setting: server stays "pbx".
             const int row = m.addRow();
             edit(m, row, Model::KeyColumn, u"server"_s);
             edit(m, row, Model::ValueColumn, u"evil"_s);
         },
         u"server"_s, Value("pbx")},
        {"renamed through a hidden key",
         [](Model& m) {
             // Renaming normally removes the key left behind. Here that key is server, which the
             // row never owned, so removing it would destroy a setting the user cannot see.
             const int row = m.addRow();
             edit(m, row, Model::KeyColumn, u"server"_s);
             edit(m, row, Model::KeyColumn, u"other"_s);
         },
         u"server"_s, Value("pbx")},
        {"a masked secret left empty", [](Model& m) { edit(m, 1, Model::ValueColumn, QString()); }, u"apiToken"_s, Value("tok-123")},
        {"a masked secret typed anew", [](Model& m) { edit(m, 1, Model::ValueColumn, u"tok-9"_s); }, u"apiToken"_s, Value("tok-9")},
        {"two rows of one key: the later wins",
         [](Model& m) {
             // Both new rows carry the key "twice"; they are written in row order, so "second"
             // replaces "first".
             for (const QString& value : {u"first"_s, u"second"_s}) {
                 const int row = m.addRow();
                 edit(m, row, Model::KeyColumn, u"twice"_s);
                 edit(m, row, Model::ValueColumn, value);
             }
         },
         u"twice"_s, Value("second")},
        // A key left behind by one row while another row still holds it stays.
        {"renamed onto another row's key and back",
         [](Model& m) {
             // Row 0 goes from alpha to zone and back to alpha. It leaves zone behind, but the
             // loaded zone row still holds that key, so the save must not delete it.
             edit(m, 0, Model::KeyColumn, u"zone"_s);
             edit(m, 0, Model::KeyColumn, u"alpha"_s);
         },
         u"zone"_s, Value("1")},
        {"a new row named like an old one, then renamed",
         [](Model& m) {
             // The same rule for an added row: it leaves Beta behind while loaded row 2 still has
             // it, and the number 0 survives untouched.
             const int row = m.addRow();
             edit(m, row, Model::KeyColumn, u"Beta"_s);
             edit(m, row, Model::KeyColumn, u"gamma"_s);
         },
         u"Beta"_s, Value(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one dictionary object, so it is refilled before each. There is no lines
        // entry this time, which moves zone up to row 3, the row that the "value cleared" case
        // edits.
        configuration->setDictionary(
            {{u"server"_s, u"pbx"_s}, {u"zone"_s, u"1"_s}, {u"Beta"_s, 0}, {u"alpha"_s, u"a"_s}, {u"apiToken"_s, u"tok-123"_s}});
        model.load(configuration);
        c.act(model);
        ASSERT_TRUE(model.save());
        EXPECT_EQ(configuration->value(c.key), c.expected);
    }
}

// Lists, dictionaries, dates and data show a description; renaming their row must not
// store that text, and an edit is read back as the same kind of value or refused.
TEST(SpecialSettingsModel, StructuredValuesSurviveRenamingAndAreEditedAsValues)
{
    const Value list(Array{u"a"_s, u"b"_s});
    const Value dictionary(Dictionary{{u"k"_s, u"v"_s}});
    // One day in seconds after the reference date, the start of 2001 in UTC. The edited text
    // 2001-01-03 01:00 at +0100 is midnight UTC on 3 January, two days after it, hence 2 * 86400.
    const Value date(Date{86400.0});
    const Value data(QByteArray("\x01\x02", 2));
    struct Case {
        const char* name;
        Value loaded;
        QString typed; // empty: only the key is edited
        Value expected;
    };
    // A refused edit keeps the loaded value. "plain" is refused because it would turn the list
    // into a string, and "( a, " because the list is not closed.
    const Case cases[] = {
        {"list renamed", list, {}, list},
        {"dictionary renamed", dictionary, {}, dictionary},
        {"date renamed", date, {}, date},
        {"data renamed", data, {}, data},
        {"number renamed", Value(7), {}, Value(7)},
        {"list edited", list, u"( a, b, c )"_s, Value(Array{u"a"_s, u"b"_s, u"c"_s})},
        {"list edited into a word", list, u"plain"_s, list},
        {"list edited badly", list, u"( a, "_s, list},
        {"dictionary edited", dictionary, u"{ k = w; }"_s, Value(Dictionary{{u"k"_s, u"w"_s}})},
        {"data edited", data, u"<0a0b>"_s, Value(QByteArray("\x0a\x0b", 2))},
        {"date edited", date, u"2001-01-03 01:00:00 +0100"_s, Value(Date{2 * 86400.0})},
        {"date edited badly", date, u"tomorrow"_s, date},
        {"description committed unchanged", list, list.description(), list},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto configuration = MutableDictionary::create({{u"old"_s, c.loaded}});
        Model model;
        model.load(configuration);
        // Each case renames old to new, with or without a value edit first. The rename has to
        // carry the edited value along, and a refused edit must not stop the rename.
        if (c.typed.isEmpty()) {
            edit(model, 0, Model::KeyColumn, u"new"_s);
        } else {
            edit(model, 0, Model::ValueColumn, c.typed);
            edit(model, 0, Model::KeyColumn, u"new"_s);
        }
        ASSERT_TRUE(model.save());
        EXPECT_EQ(configuration->value(u"old"_s), Value());
        EXPECT_EQ(configuration->value(u"new"_s), c.expected) << qPrintable(configuration->value(u"new"_s).description());
    }
}

TEST(SpecialSettingsModel, WithoutAConnectionThereAreNoRowsAndNothingIsSaved)
{
    Model model;
    // Null is an accepted argument and stands for no selected connection. The save then returns
    // false because there is nowhere to write.
    model.load(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.save());
}

class SpecialTabTest : public PreferencesFixture {
protected:
    // The switch is set and the connection added before the window opens. The tests then use
    // Office as the selected connection without choosing it.
    void openWithSpecialTab()
    {
        defaults().setObject(u"EnableSpecialConnectionSettings"_s, true);
        office = addScripted(u"Office"_s, {{u"zone"_s, u"1"_s}, {u"server"_s, u"pbx"_s}});
        open();
        controller->showWindow();
    }
    // Kept so that tests can compare the copy being edited, displayConfiguration, with the live
    // configuration.
    std::shared_ptr<ScriptedConnection> office;
};

TEST_F(SpecialTabTest, TheTabIsShownOnlyWhenSwitchedOn)
{
    addScripted(u"Office"_s);
    open();
    EXPECT_FALSE(controller->shownConnectionTabs().contains(u"Special"_s));

    click(u"showSpecialSettingsCheckbox"_s);
    // The tab is added behind the others, so switching it on does not move the tabs already there.
    EXPECT_EQ(controller->shownConnectionTabs().last(), u"Special"_s);
    // The checkbox also stores its state in the defaults, the same key that openWithSpecialTab
    // sets by hand.
    EXPECT_TRUE(defaults().boolForKey(u"EnableSpecialConnectionSettings"_s));
    click(u"showSpecialSettingsCheckbox"_s);
    EXPECT_FALSE(controller->shownConnectionTabs().contains(u"Special"_s));
}

TEST_F(SpecialTabTest, LeavingTheTabWritesTheRowsAndComingBackShowsThem)
{
    openWithSpecialTab();
    controller->selectConnectionTab(u"Special"_s);
    // The reference stays in use across tab changes: the controller reloads this one model instead
    // of making another.
    ConnectionSpecialSettingsModel& rows = controller->specialSettings();
    ASSERT_EQ(keys(rows), (QStringList{u"zone"_s}));
    edit(rows, 0, Model::ValueColumn, u"7"_s);

    // Leaving the tab is what saves: the edited row goes into displayConfiguration, and the switch
    // to the other tab still goes through.
    controller->selectConnectionTab(u"Info"_s);
    EXPECT_EQ(office->displayConfiguration()->value(u"zone"_s), Value("7"));
    EXPECT_TRUE(controller->infoTabViewIsSelected());

    // Written past the model while its tab is not in front. Coming back must load again, or the
    // extra row would be missing.
    office->displayConfiguration()->setValue(u"extra"_s, u"x"_s);
    controller->selectConnectionTab(u"Special"_s);
    EXPECT_EQ(keys(rows), (QStringList{u"extra"_s, u"zone"_s}));
    EXPECT_EQ(office->configuration()->value(u"zone"_s), Value("1")); // nothing live yet
}

TEST_F(SpecialTabTest, ClosingWritesTheRowsBeforeTheConnectionsTakeTheirSettings)
{
    openWithSpecialTab();
    controller->selectConnectionTab(u"Special"_s);
    ConnectionSpecialSettingsModel& rows = controller->specialSettings();
    const int row = rows.addRow();
    edit(rows, row, Model::KeyColumn, u"codec"_s);
    edit(rows, row, Model::ValueColumn, u"g722"_s);

    // No tab change has saved the new row yet, so closing has two steps in a fixed order: rows
    // into displayConfiguration, then that copy into the live configuration. The other way round
    // codec would miss the live settings.
    closeWindow();

    EXPECT_EQ(office->configuration()->value(u"codec"_s), Value("g722"));
    EXPECT_EQ(office->configuration()->value(u"server"_s), Value("pbx"));
}

TEST_F(SpecialTabTest, ChangingTheSelectedConnectionWritesTheRowsOfTheFormerOne)
{
    openWithSpecialTab();
    const auto home = addScripted(u"Home"_s, {{u"zone"_s, u"9"_s}});
    // Home was added after the window opened, so the list is refreshed to give it row 1.
    controller->updateConnectionList();
    controller->selectConnectionTab(u"Special"_s);
    edit(controller->specialSettings(), 0, Model::ValueColumn, u"3"_s);

    // The rows must be saved to Office before Home's are loaded. Loading first would drop the
    // edit, and saving after the selection changed would write 3 into Home.
    controller->selectConnectionAtIndex(1);

    EXPECT_EQ(office->displayConfiguration()->value(u"zone"_s), Value("3"));
    EXPECT_EQ(controller->specialSettings().valueAt(0), Value("9"));
    EXPECT_EQ(home->displayConfiguration()->value(u"zone"_s), Value("9"));
}

} // namespace
} // namespace velmor::test
