// The Logging window, loaded from its interface file and driven as the user drives it
// (offscreen): the groups of LoggingConfig.json, the custom trace keys, what closing the
// window writes, and the trace keys QKLog reads afterwards.

#include "settings_fixture.h"

#include "shell/logging/LoggingController.h"
#include "shell/logging/TableCellViewWithCheckbox.h"

#include "ui/table_cell_view.h"

#include "foundation/QKLog.h"

#include "qt_printers.h"
#include "window_images.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <optional>

using namespace Qt::StringLiterals;

namespace velmor::test {
namespace {

// Two groups beside the base group; TraceShared is in both.
const QByteArray kThreeGroups = R"([
  {"displayName": "Base logging", "contents": ["TraceCallState", "TraceConfiguration"]},
  {"displayName": "Calls", "contents": ["TraceInboundCalls", "TraceShared"]},
  {"displayName": "Search", "contents": ["TraceSearch", "TraceShared"]}
])";

// The cases share one pattern: store settings and write a config, call open(), drive the rows,
// call close(), then look at the settings. The order matters because the controller takes both
// settings and config as they stand when it is built. In the table the groups come first, in the
// order of the config with the base group as row 0, and the custom rows follow. The numbers in the
// cases count on this: with kThreeGroups the first custom row is row 3, without a config it is row
// 1.
class LoggingWindowTest : public SettingsFixture {
public: // the cases' actions drive the window through these
    // Only the interface file is put in place here. LoggingConfig.json is left to each case, since
    // having none is a case of its own. QFile::copy() does not overwrite and returns false for an
    // existing target, so the check also needs a resources folder without that file.
    LoggingWindowTest()
    {
        EXPECT_TRUE(QFile::copy(QStringLiteral(VELMOR_PROGRAM_BUNDLE "/Resources/Logging.ui"), resourcesFolder() + u"/Logging.ui"_s));
    }
    ~LoggingWindowTest() override
    {
        // The window is hidden, not closed: hide() sends no close event, and closing is what
        // writes the settings. A case that stopped early may have no controller, or one without a
        // window, hence both tests first.
        if (m_controller && m_controller->isWindowLoaded())
            m_controller->window()->hide();
    }

    void writeConfig(const QByteArray& json) { writeFile(resourcesFolder() + u"/LoggingConfig.json"_s, json); }

    // A controller built now (from the settings and the config as they are), its window shown.
    LoggingController& open()
    {
        // The bundle reads its resources when it is made: make it anew for the files written.
        Bundle::setMainBundle(Bundle::bundleWithPath(applicationsFolder() + u"/Velmor"_s));
        // A second open() in one test replaces the controller. The new one is built before the old
        // one is destroyed, and pointers taken from the old window (table, checkboxes, buttons)
        // must not be used afterwards.
        m_controller = std::make_unique<LoggingController>();
        EXPECT_TRUE(m_controller->init());
        m_controller->openLoggingPanel();
        EXPECT_TRUE(m_controller->window());
        return *m_controller;
    }
    void close() { m_controller->window()->close(); }

    // Needs an earlier open(), as do the other accessors: m_controller is null until then.
    QTableWidget* table() const { return m_controller->tableView(); }
    // Column 0 holds the checkbox cell. The result is null for a row that does not exist or a cell
    // of another class, and callers use it unchecked, so a wrong row number ends in a crash
    // instead of a failed expectation.
    QCheckBox* checkbox(int row) const
    {
        auto* view = qobject_cast<TableCellViewWithCheckbox*>(table()->cellWidget(row, 0));
        return view ? view->checkbox() : nullptr;
    }
    // Column 1 holds the name, for groups and custom rows alike; for a group the field is
    // read-only. Null under the same conditions as checkbox().
    QLineEdit* field(int row) const
    {
        auto* view = qobject_cast<TableCellView*>(table()->cellWidget(row, 1));
        return view ? view->textField() : nullptr;
    }
    QPushButton* button(const char* name) const { return m_controller->window()->findChild<QPushButton*>(QString::fromLatin1(name)); }
    QString message() const { return m_controller->window()->findChild<QLabel*>(u"messageLabel"_s)->text(); }

    // What the table shows: "name" for each row, with "[x]"/"[ ]" and "(fixed)" for a
    // checkbox that cannot change and "(editable)" for a name that can.
    QStringList rows() const
    {
        // A ticked group whose checkbox is disabled reads "[x] Base logging (fixed)", and a ticked
        // custom row "[x] Foo (editable)". A group that can be switched has neither mark, as in "[
        // ] Calls".
        QStringList shown;
        for (int row = 0; row < table()->rowCount(); ++row) {
            QString text = (checkbox(row)->isChecked() ? u"[x] "_s : u"[ ] "_s) + field(row)->text();
            if (!checkbox(row)->isEnabled())
                text += u" (fixed)"_s;
            if (!field(row)->isReadOnly())
                text += u" (editable)"_s;
            shown.append(text);
        }
        return shown;
    }

    // setText() does not emit editingFinished, so the signal is sent by hand, as it would come
    // when the user presses Enter or leaves the field. Setting the text alone leaves a name that
    // is typed but not yet taken up, which some cases use on purpose.
    void rename(int row, const QString& name)
    {
        field(row)->setText(name);
        Q_EMIT field(row)->editingFinished();
    }
    // Counts on the new row being the last one. The row number is worked out after the click, when
    // rowCount() already includes it.
    void addRow(const QString& name)
    {
        button("addButton")->click();
        rename(table()->rowCount() - 1, name);
    }

    std::unique_ptr<LoggingController> m_controller;
};

TEST_F(LoggingWindowTest, GroupsComeFromTheConfigOrTheBuiltInBaseGroup)
{
    const struct {
        const char* what;
        // An empty optional means that no file is written, which differs from a file with unusable
        // content: the first is logged as "no such resource", the second with what is wrong in it.
        std::optional<QByteArray> config;
        QStringList rows;
        const char* logged; // the reason in the log line, or null for none
    } cases[] = {
        {"a good file", kThreeGroups, {u"[x] Base logging (fixed)"_s, u"[ ] Calls"_s, u"[ ] Search"_s}, nullptr},
        {"no file", std::nullopt, {u"[x] Base logging (fixed)"_s}, "no such resource"},
        {"a broken file", QByteArray(R"([{"displayName": "Calls", )"), {u"[x] Base logging (fixed)"_s}, "unterminated"},
        {"an object", QByteArray(R"({"displayName": "Calls"})"), {u"[x] Base logging (fixed)"_s}, "not an array"},
        {"no group", QByteArray("[1, \"x\"]"), {u"[x] Base logging (fixed)"_s}, "no group"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one resources folder, so the file of the case before would otherwise
        // serve the "no file" case. The result is not checked, because before the first case there
        // is nothing to remove.
        QFile::remove(resourcesFolder() + u"/LoggingConfig.json"_s);
        if (c.config)
            writeConfig(*c.config);
        // Must exist before open(), because the line about the config is logged while the
        // controller loads.
        CapturedStderr log;
        open();
        EXPECT_EQ(rows(), c.rows);
        if (c.logged)
            EXPECT_THAT(log.text().toStdString(),
                        testing::HasSubstr("Could not read base logging config from LoggingConfig.json: " + std::string(c.logged)));
        else
            EXPECT_THAT(log.text().toStdString(), testing::Not(testing::HasSubstr("Could not read")));
    }
}

// The base group cannot be switched off, so the stored NO of TraceCallState is overwritten, and
// TraceConfiguration is written although it was never stored. The activation list gets one entry
// because the built-in base group is the only group.
TEST_F(LoggingWindowTest, WithoutAConfigClosingTurnsTheBaseKeysOn)
{
    defaults().setObject(u"TraceCallState"_s, Value(false));
    open();
    close();
    EXPECT_EQ(defaults().objectForKey(u"TraceCallState"_s), Value(true));
    EXPECT_EQ(defaults().objectForKey(u"TraceConfiguration"_s), Value(true));
    EXPECT_EQ(defaults().objectForKey(u"LoggingCategoryActivation"_s), Value(Array{true}));
}

// Row 0 is ticked whatever is stored, so the later rows carry the proof. For {"NO", "yes", "0"}
// the first entry is overruled, "yes" ticks Calls and "0" leaves Search off. The single "YES"
// belongs to the base group, which is on anyway: that case shows that it does not spread to the
// others.
TEST_F(LoggingWindowTest, StoredActivationsTickTheGroups)
{
    writeConfig(kThreeGroups);
    const struct {
        const char* what;
        Value stored;
        QStringList ticks; // of the three groups
    } cases[] = {
        {"none stored", Value(), {u"x"_s, u" "_s, u" "_s}},
        {"all on", Value(Array{true, true, true}), {u"x"_s, u"x"_s, u"x"_s}},
        {"the base group is always on", Value(Array{false, false, true}), {u"x"_s, u" "_s, u"x"_s}},
        {"shorter: later groups off", Value(Array{true, true}), {u"x"_s, u"x"_s, u" "_s}},
        {"strings by their truth value", Value(Array{"NO", "yes", "0"}), {u"x"_s, u"x"_s, u" "_s}},
        {"other types are off", Value(Array{true, Array{true}, Dictionary{}}), {u"x"_s, u" "_s, u" "_s}},
        {"a single value is the first group's", Value("YES"), {u"x"_s, u" "_s, u" "_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        defaults().setObject(u"LoggingCategoryActivation"_s, c.stored);
        open();
        QStringList ticks;
        for (int row = 0; row < 3; ++row)
            ticks.append(checkbox(row)->isChecked() ? u"x"_s : u" "_s);
        EXPECT_EQ(ticks, c.ticks);
    }
}

// A stored key that begins with Trace and is in no group becomes a row named without that prefix,
// sorted by key and not in the order stored here. Three keys get no row although they are in no
// group: TraceBluetoothPath, TraceNumberConversion and TraceNumberTypesForName. Calls stays
// unticked although its key TraceInboundCalls is on, because a group's tick comes from
// LoggingCategoryActivation and not from the values of its keys.
TEST_F(LoggingWindowTest, OtherTraceKeysShowAsCustomRows)
{
    writeConfig(kThreeGroups);
    defaults().setObject(u"Tracezeta"_s, Value("YES"));
    defaults().setObject(u"TraceAlpha"_s, Value(1));
    defaults().setObject(u"Tracebeta"_s, Value(Array{true}));  // not a truth value: unchecked
    defaults().setObject(u"TraceInboundCalls"_s, Value(true)); // a group's key
    defaults().setObject(u"TraceBluetoothPath"_s, Value(true));
    defaults().setObject(u"TraceNumberConversion"_s, Value(7));
    defaults().setObject(u"TraceNumberTypesForName"_s, Value(true));
    open();
    EXPECT_EQ(rows(), (QStringList{u"[x] Base logging (fixed)"_s, u"[ ] Calls"_s, u"[ ] Search"_s, u"[x] Alpha (editable)"_s,
                                   u"[ ] beta (editable)"_s, u"[x] zeta (editable)"_s}));
    EXPECT_EQ(m_controller->sortedConfiguredTraceDefaultsKeys(), (QStringList{u"TraceAlpha"_s, u"Tracebeta"_s, u"Tracezeta"_s}));
}

// The expected values amount to an order of writing: groups that are off, then custom rows, then
// groups that are on. So TraceShared ends on when Calls is on and Search off, a row named Search
// beats its switched-off group, and an unticked row named InboundCalls loses to Calls.
TEST_F(LoggingWindowTest, ClosingWritesTheChoices)
{
    writeConfig(kThreeGroups);
    // Each case starts from these settings: Calls on, Search off, a custom key Foo.
    const Dictionary start{{u"LoggingCategoryActivation"_s, Array{true, true, false}}, {u"TraceFoo"_s, "YES"}};
    const struct {
        const char* what;
        std::function<void(LoggingWindowTest&)> act;
        // Names just the keys the case is about. Group keys are expected as booleans, custom rows
        // as 1 or 0.
        Dictionary expected; // keys and the value each must have after closing
    } cases[] = {
        {"as loaded",
         [](LoggingWindowTest&) {},
         {{u"LoggingCategoryActivation"_s, Array{true, true, false}},
          {u"TraceCallState"_s, true},
          {u"TraceInboundCalls"_s, true},
          {u"TraceShared"_s, true}, // shared with a group that is on
          {u"TraceSearch"_s, false},
          {u"TraceFoo"_s, 1}}},
        {"a group switched off writes NO to its keys",
         [](LoggingWindowTest& t) { t.checkbox(1)->click(); },
         {{u"LoggingCategoryActivation"_s, Array{true, false, false}}, {u"TraceInboundCalls"_s, false}, {u"TraceShared"_s, false}}},
        {"an added row without a name writes nothing", [](LoggingWindowTest& t) { t.button("addButton")->click(); }, {{u"TraceFoo"_s, 1}}},
        {"an added row named Bar writes TraceBar on", [](LoggingWindowTest& t) { t.addRow(u"Bar"_s); }, {{u"TraceBar"_s, 1}}},
        {"a custom row decides a key of a group that is off", [](LoggingWindowTest& t) { t.addRow(u"Search"_s); }, {{u"TraceSearch"_s, 1}}},
        {"a group that is on sets its key last",
         [](LoggingWindowTest& t) {
             t.addRow(u"InboundCalls"_s);
             // An added row starts ticked, as the Bar case shows, so this click unticks it. Its 0
             // must then give way to the true of the Calls group.
             t.checkbox(t.table()->rowCount() - 1)->click();
         },
         {{u"TraceInboundCalls"_s, true}}},
        {"a renamed row writes its new key and leaves the old one",
         [](LoggingWindowTest& t) {
             // Row 3 is Foo, the first row after the three groups. Its stored "YES" loads as
             // ticked, so the click below makes TraceBaz 0. TraceFoo keeps its string "YES"; a
             // rewrite by closing would have left a number.
             t.rename(3, u"Baz"_s);
             t.checkbox(3)->click();
         },
         {{u"TraceBaz"_s, 0}, {u"TraceFoo"_s, "YES"}}},
        {"a longer stored list is cut to the groups",
         [](LoggingWindowTest&) {
             // Stored after the window was loaded with three entries, so closing meets a list in
             // the settings that is longer than the one it read.
             UserDefaults::standard().setObject(u"LoggingCategoryActivation"_s, Array{true, true, false, true});
         },
         {{u"LoggingCategoryActivation"_s, Array{true, true, false}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the whole domain, so that a TraceBar or TraceBaz from an earlier case is gone.
        // It has to come before open(), which reads these settings.
        defaults().setPersistentDomain(start);
        open();
        c.act(*this);
        close();
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it)
            EXPECT_EQ(defaults().objectForKey(it.key()), it.value()) << it.key().toStdString();
        // Nothing else under "Trace" than the groups' keys and the named rows.
        const QStringList traceKeys = defaults().persistentDomain().keys().filter(QRegularExpression(u"^Trace"_s));
        // A nameless row written by mistake would leave the bare key "Trace". The filter keeps
        // that key and the list below lacks it, so the check would fail.
        for (const QString& key : traceKeys)
            EXPECT_THAT((QStringList{u"TraceCallState"_s, u"TraceConfiguration"_s, u"TraceInboundCalls"_s, u"TraceShared"_s,
                                     u"TraceSearch"_s, u"TraceFoo"_s, u"TraceBar"_s, u"TraceBaz"_s}),
                        testing::Contains(key));
    }
}

// There is no config here, so the base group is row 0 and Foo is row 1. Dot, hyphen and underscore
// are accepted in a name; a space, a slash, a letter outside ASCII and an empty text are refused.
TEST_F(LoggingWindowTest, ANameASettingsKeyCannotHoldIsRefused)
{
    defaults().setObject(u"TraceFoo"_s, Value("YES"));
    open();
    const struct {
        QString name;
        const char* message;
    } cases[] = {
        {u"Foo Bar"_s, "“Foo Bar” cannot name a trace key"},
        {u"Foo/../x"_s, "“Foo/../x” cannot name a trace key"},
        {u"Fü"_s, "“Fü” cannot name a trace key"},
        {u""_s, "A trace key needs a name."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        rename(1, c.name);
        EXPECT_THAT(message().toStdString(), testing::HasSubstr(c.message));
        EXPECT_EQ(field(1)->text(), u"Foo"_s); // the row keeps its name
    }
    // The refusals above left a message showing; an accepted name has to clear it.
    rename(1, u"Foo.Detail-2_b"_s);
    EXPECT_EQ(message(), QString());

    // A refused name still in the field when the window closes is not written either.
    field(1)->setText(u"no good"_s);
    // The field now holds "no good" without editingFinished having been sent. Closing must fall
    // back on the last accepted name, which is why TraceFoo.Detail-2_b is expected with 1.
    // TraceFoo stays as well, since renaming a row does not remove its old key.
    close();
    EXPECT_EQ(defaults().objectForKey(u"TraceFoo.Detail-2_b"_s), Value(1));
    const QStringList traceKeys = defaults().persistentDomain().keys().filter(QRegularExpression(u"^Trace"_s));
    EXPECT_EQ(traceKeys, (QStringList{u"TraceCallState"_s, u"TraceConfiguration"_s, u"TraceFoo"_s, u"TraceFoo.Detail-2_b"_s}));
}

TEST_F(LoggingWindowTest, OnlyACustomRowCanBeRemovedAndItsKeyGoesAtOnce)
{
    writeConfig(kThreeGroups);
    defaults().setObject(u"TraceFoo"_s, Value("YES"));
    defaults().setObject(u"TraceGoo"_s, Value("YES"));
    LoggingController& controller = open();
    QPushButton* remove = button("removeButton");

    EXPECT_FALSE(controller.selectedSettingCanBeDeleted());
    EXPECT_FALSE(remove->isEnabled());
    // Called directly because the disabled button would swallow a click; the method has to refuse
    // by itself. The five rows are the three groups, Foo and Goo.
    controller.removeSetting(); // no row selected
    EXPECT_EQ(table()->rowCount(), 5);

    table()->selectRow(1); // a group
    EXPECT_FALSE(controller.selectedSettingCanBeDeleted());
    controller.removeSetting();
    EXPECT_EQ(table()->rowCount(), 5);

    // Working in a custom row's field selects that row.
    QFocusEvent focus(QEvent::FocusIn);
    // sendEvent() delivers the event at once and does not depend on the offscreen window being
    // active, which a real change of focus would.
    QApplication::sendEvent(field(3), &focus);
    EXPECT_EQ(table()->currentRow(), 3);
    EXPECT_TRUE(controller.selectedSettingCanBeDeleted());
    EXPECT_TRUE(remove->isEnabled());
    remove->click();
    EXPECT_FALSE(defaults().persistentDomain().contains(u"TraceFoo"_s)); // before the window closes
    EXPECT_FALSE(controller.selectedSettingCanBeDeleted());
    EXPECT_EQ(rows().mid(3), (QStringList{u"[x] Goo (editable)"_s}));

    // A row without a name removes no key.
    button("addButton")->click();
    // Removing Foo moved Goo up to row 3, so the added row is row 4.
    table()->selectRow(4);
    remove->click();
    // The count proves that the row really went, for a click on a disabled button would also have
    // left TraceGoo in place.
    EXPECT_EQ(table()->rowCount(), 4);
    EXPECT_TRUE(defaults().persistentDomain().contains(u"TraceGoo"_s));
}

TEST_F(LoggingWindowTest, QKLogTakesTheChoicesAtItsNextRebuild)
{
    writeConfig(kThreeGroups);
    open();
    checkbox(2)->click(); // Search on
    addRow(u"Special"_s);
    close();
    // Closing only writes the settings. QKLog answers from the table it built earlier, so the new
    // key is unknown to it until initializeTraceDefaultsDict() reads the settings again.
    EXPECT_FALSE(QKLog::traceKeyIsEnabled(u"TraceSpecial"));
    QKLog::initializeTraceDefaultsDict();
    EXPECT_TRUE(QKLog::traceKeyIsEnabled(u"TraceSpecial"));
    EXPECT_TRUE(QKLog::traceKeyIsEnabled(u"TraceSearch"));
    EXPECT_FALSE(QKLog::traceKeyIsEnabled(u"TraceInboundCalls"));

    // The rows stay as the user left them for the next opening.
    m_controller->openLoggingPanel();
    // The same controller is shown again. A new one from open() would also list Special, read back
    // from the stored TraceSpecial, and so could not show that the rows were kept.
    EXPECT_EQ(rows().last(), u"[x] Special (editable)"_s);
}

TEST_F(LoggingWindowTest, TheButtonOpensTheLogFolder)
{
    open();
    int opened = 0;
    // Replaces the action before the click, so the test counts calls and no file manager starts.
    m_controller->setOpenLogFolderAction([&opened] { ++opened; });
    button("openLogFolderButton")->click();
    EXPECT_EQ(opened, 1);
}

TEST_F(LoggingWindowTest, LoggingWindowImages)
{
    writeFile(resourcesFolder() + u"/LoggingConfig.json"_s,
              readFile(QStringLiteral(VELMOR_PROGRAM_BUNDLE "/Resources/LoggingConfig.json")));
    open();
    renderWindow(*m_controller, u"logging-window"_s);

    defaults().setObject(u"TraceDeskphone"_s, Value("YES"));
    defaults().setObject(u"TraceDeskphoneVerbose"_s, Value("NO"));
    // Custom rows are made from the settings when the controller is built, so the two keys stored
    // above need a new controller to show.
    open();
    checkbox(3)->click();
    renderWindow(*m_controller, u"logging-window-custom-rows"_s);

    addRow(u"Bad name"_s); // refused: the message shows
    // setText() sends no editingFinished, so the picture shows a name still being typed, not one
    // that was taken up.
    field(table()->rowCount() - 1)->setText(u"SearchVerb"_s);
    field(table()->rowCount() - 1)->setFocus();
    // The row is selected explicitly because setFocus() brings a focus event only while the window
    // is active, which the picture should not depend on.
    table()->selectRow(table()->rowCount() - 1);
    renderWindow(*m_controller, u"logging-window-editing"_s);
}

} // namespace
} // namespace velmor::test
