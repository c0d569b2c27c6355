// The Call Handling pane: the URL-handler rows and their layout, making the program the
// handler, the sentence, the call script and number format written on closing, and the
// test caller card; against handlers kept in memory.

#include "call_handling_fixture.h"
#include "captured_stderr.h"
#include "qt_printers.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

using namespace velmor;
using namespace velmor::test;

// Starts each test with every dialing scheme in another application's hands. The program's id is
// in none of the handler lists and velmor has no default, so where a popup shows Velmor or velmor
// gets a default, the pane has done it.
class CallHandlingPaneTest : public CallHandlingFixture {
protected:
    CallHandlingPaneTest()
    {
        // Two other dialers; "Dialer One" handles all three schemes, "Phone Two" only tel.
        m_handlers->installed.insert(QStringLiteral("dialer-one.desktop"), QStringLiteral("Dialer One"));
        m_handlers->installed.insert(QStringLiteral("phone-two.desktop"), QStringLiteral("Phone Two"));
        for (const char* scheme : {"call", "callto", "tel"})
            m_handlers->handlers[QLatin1String(scheme)] = {QStringLiteral("dialer-one.desktop")};
        // Appended after Dialer One, so the tel popup shows Phone Two at index 1 and the added
        // Velmor at index 2.
        m_handlers->handlers[QStringLiteral("tel")].append(QStringLiteral("phone-two.desktop"));
        for (const char* scheme : {"call", "callto", "tel"})
            m_handlers->defaults[QLatin1String(scheme)] = QStringLiteral("dialer-one.desktop");
    }

    QString sentence(CallHandlingPane& pane) { return control<QLabel>(pane, "uriTypeDescriptionText")->text(); }
};

TEST_F(CallHandlingPaneTest, RowsListTheHandlersAndKeepAnotherDefault)
{
    // No refresh() is needed for the rows: they are filled by the time makePane returns.
    const auto pane = makePane();
    QComboBox* call = popup(*pane, "standardCallApplicationPopup");
    QComboBox* tel = popup(*pane, "standardTelApplicationPopup");
    EXPECT_EQ(items(call), (QStringList{QStringLiteral("Dialer One"), QStringLiteral("Velmor")})) << "the program is added";
    EXPECT_EQ(items(tel), (QStringList{QStringLiteral("Dialer One"), QStringLiteral("Phone Two"), QStringLiteral("Velmor")}));
    EXPECT_EQ(call->currentText(), QStringLiteral("Dialer One"));
    EXPECT_EQ(m_handlers->defaults.value(QStringLiteral("call")), QStringLiteral("dialer-one.desktop")) << "left as it was";
    // The fake notes each change of a default as "scheme=id". Comparing the whole list shows that
    // no other default was set, not even to the value it already had.
    EXPECT_EQ(m_handlers->made, QStringList{QStringLiteral("velmor=org.velmor.Velmor.desktop")}) << "only its own scheme is taken";
    EXPECT_EQ(sentence(*pane), QStringLiteral("Velmor supports dialing URI type velmor:"));
}

TEST_F(CallHandlingPaneTest, TakesASchemeWithoutDefaultOrWithItselfAsOnlyHandler)
{
    // Two different reasons to take a scheme. For call the default is missing although Dialer One
    // still handles it; for tel the default still names Dialer One, but no application is listed
    // as a handler. callto has both and is left alone.
    m_handlers->defaults.remove(QStringLiteral("call"));
    m_handlers->handlers[QStringLiteral("tel")].clear();
    const auto pane = makePane();
    EXPECT_EQ(m_handlers->defaults.value(QStringLiteral("call")), QStringLiteral("org.velmor.Velmor.desktop"));
    EXPECT_EQ(m_handlers->defaults.value(QStringLiteral("tel")), QStringLiteral("org.velmor.Velmor.desktop"));
    EXPECT_EQ(m_handlers->defaults.value(QStringLiteral("callto")), QStringLiteral("dialer-one.desktop"));
    QComboBox* tel = popup(*pane, "standardTelApplicationPopup");
    EXPECT_EQ(items(tel), QStringList{QStringLiteral("Velmor")});
    EXPECT_EQ(tel->currentText(), QStringLiteral("Velmor"));
    EXPECT_EQ(popup(*pane, "standardCallApplicationPopup")->currentText(), QStringLiteral("Velmor"));
    // The sentence follows the fixed order of the rows with velmor last, and says "types" as soon
    // as there is more than one.
    EXPECT_EQ(sentence(*pane), QStringLiteral("Velmor supports dialing URI types call:, tel:, velmor:"));
}

TEST_F(CallHandlingPaneTest, LetterCaseCountsOnlyForTheSentence)
{
    // A default that differs from the program's id only in letter case: the sentence counts
    // it as the program's, but the own scheme is taken again and the id is still added.
    m_handlers->installed.insert(QStringLiteral("Org.Velmor.velmor.desktop"), QStringLiteral("Velmor (other case)"));
    // Ids are file names, where case matters, so this one is a different application in the lists.
    m_handlers->handlers[QStringLiteral("call")].append(QStringLiteral("Org.Velmor.velmor.desktop"));
    m_handlers->defaults[QStringLiteral("call")] = QStringLiteral("Org.Velmor.velmor.desktop");
    m_handlers->defaults[QStringLiteral("velmor")] = QStringLiteral("Org.Velmor.velmor.desktop");
    const auto pane = makePane();
    // Three items: the exact comparison does not find the program's id, so it is added after the
    // look-alike.
    EXPECT_EQ(items(popup(*pane, "standardCallApplicationPopup")),
              (QStringList{QStringLiteral("Dialer One"), QStringLiteral("Velmor (other case)"), QStringLiteral("Velmor")}));
    EXPECT_EQ(m_handlers->defaults.value(QStringLiteral("velmor")), QStringLiteral("org.velmor.Velmor.desktop"));
    // The default of call is not rewritten, because another handler holds it by the exact
    // comparison, yet the sentence below names call.
    EXPECT_EQ(m_handlers->defaults.value(QStringLiteral("call")), QStringLiteral("Org.Velmor.velmor.desktop"));
    EXPECT_EQ(sentence(*pane), QStringLiteral("Velmor supports dialing URI types call:, velmor:"));
}

TEST_F(CallHandlingPaneTest, TheFormerIdCountsAsTheProgramsOwn)
{
    // A default the program set under its former id is still its own: nothing is rewritten.
    m_formerDesktopFileIDs = {QStringLiteral("velmor.desktop")};
    m_handlers->installed.insert(QStringLiteral("velmor.desktop"), QStringLiteral("Velmor"));
    m_handlers->handlers[QStringLiteral("tel")].append(QStringLiteral("velmor.desktop"));
    m_handlers->defaults[QStringLiteral("tel")] = QStringLiteral("velmor.desktop");
    m_handlers->defaults[QStringLiteral("velmor")] = QStringLiteral("velmor.desktop");
    // Made after the former id is set, since makePane copies the ids into the pane's environment.
    const auto pane = makePane();
    // Not even velmor is claimed, because its default is already one of the program's ids.
    EXPECT_TRUE(m_handlers->made.isEmpty()) << m_handlers->made.join(u' ').toStdString();
    // The former id's item is titled Velmor too. Adding the present id as well would show two
    // items a user could not tell apart.
    EXPECT_EQ(items(popup(*pane, "standardTelApplicationPopup")),
              (QStringList{QStringLiteral("Dialer One"), QStringLiteral("Phone Two"), QStringLiteral("Velmor")}))
        << "not listed twice";
    EXPECT_EQ(sentence(*pane), QStringLiteral("Velmor supports dialing URI types tel:, velmor:"));
}

TEST_F(CallHandlingPaneTest, WithoutItsInstalledEntryItTakesNothing)
{
    // Run from the build: no entry of its own, so even the one other handler keeps the links.
    m_handlers->installed.remove(QStringLiteral("org.velmor.Velmor.desktop"));
    // With no defaults at all, an installed program would take every scheme, as the test for
    // schemes without a default shows for call. The missing entry is therefore what holds it back
    // here, for velmor as well.
    m_handlers->defaults.clear();
    m_handlers->handlers[QStringLiteral("tel")] = {QStringLiteral("phone-two.desktop")};
    const auto pane = makePane();
    EXPECT_TRUE(m_handlers->made.isEmpty()) << m_handlers->made.join(u' ').toStdString();
    // The popup does not offer the program either, so the user cannot choose a handler that the
    // desktop could not start.
    EXPECT_EQ(items(popup(*pane, "standardTelApplicationPopup")), QStringList{QStringLiteral("Phone Two")});
}

TEST_F(CallHandlingPaneTest, ChoosingAHandlerTakesEffectAtOnce)
{
    const auto pane = makePane();
    QComboBox* tel = popup(*pane, "standardTelApplicationPopup");
    // setCurrentIndex alone stays silent; the activated signal is what makes the pane act on the
    // choice.
    tel->setCurrentIndex(2);
    emit tel->activated(2);
    EXPECT_EQ(m_handlers->defaults.value(QStringLiteral("tel")), QStringLiteral("org.velmor.Velmor.desktop"));
    EXPECT_EQ(tel->currentText(), QStringLiteral("Velmor")) << "the rows are filled anew";
    EXPECT_EQ(sentence(*pane), QStringLiteral("Velmor supports dialing URI types tel:, velmor:"));

    // Index 1 is still Phone Two, as the refilled rows keep their order. Giving tel away again
    // turns the sentence back to the singular.
    tel->setCurrentIndex(1);
    emit tel->activated(1);
    EXPECT_EQ(m_handlers->defaults.value(QStringLiteral("tel")), QStringLiteral("phone-two.desktop"));
    EXPECT_EQ(sentence(*pane), QStringLiteral("Velmor supports dialing URI type velmor:"));
}

TEST_F(CallHandlingPaneTest, AChoiceWithoutAValidSelectionOrTagChangesNothing)
{
    const auto pane = makePane();
    // A copy taken after the pane has claimed velmor, so that the comparison covers the two failed
    // choices alone.
    const QMap<QString, QString> before = m_handlers->defaults;
    QComboBox* call = popup(*pane, "standardCallApplicationPopup");
    CapturedStderr log;
    // No selection: the index is checked before it is used to look up a handler.
    call->setCurrentIndex(-1);
    emit call->activated(-1);
    // The tag tells the pane which scheme a popup belongs to. The index chosen next is valid, so
    // the unknown tag is the one reason to refuse.
    call->setProperty("tag", 9);
    call->setCurrentIndex(0);
    emit call->activated(0);
    EXPECT_EQ(m_handlers->defaults, before);
    EXPECT_EQ(log.linesContaining(QStringLiteral("Selection index -1 exceeds element count of call menu")).size(), 1);
    EXPECT_EQ(log.linesContaining(QStringLiteral("Unknown menu tag 9")).size(), 1);
}

TEST_F(CallHandlingPaneTest, OnlyTheFourSchemesAreHandled)
{
    const auto pane = makePane();
    CapturedStderr log;
    EXPECT_EQ(pane->getHandlersOfURIScheme(QStringLiteral("sip")), std::nullopt);
    // An absent value, not an empty list, marks a scheme that is not handled.
    EXPECT_EQ(pane->getHandlersOfURIScheme(QStringLiteral("TEL")), std::nullopt) << "compared exactly";
    EXPECT_EQ(log.linesContaining(QStringLiteral(" unknown URI scheme \"sip\"")).size(), 1);
    // The refusal comes before the desktop is asked, so an unknown scheme never reaches the
    // handlers.
    EXPECT_FALSE(m_handlers->asked.contains(QStringLiteral("sip")));
}

TEST_F(CallHandlingPaneTest, HiddenRowsLeaveTheirSchemesAloneAndThePaneShrinks)
{
    struct Case {
        std::int64_t mask;
        int lower;     // how much lower the pane is than laid out
        int callShift; // call row: change of its distance from the pane's bottom
        bool telKeepsDistance;
    };
    // The mask has bit 1 for call, 2 for callto and 4 for tel, and each hidden row takes 26
    // pixels, so 7 gives 3 * 26 = 78. From the bottom up the rows are tel, callto, call: hiding
    // callto or tel brings call 26 closer to the bottom, while tel does not move when callto goes.
    // With 7 the call row is hidden itself, so its shift of 0 is not used.
    const Case cases[] = {{0, 0, 0, true}, {2, 26, -26, true}, {4, 26, -26, false}, {7, 78, 0, false}};
    // Made before any mask is set, so it has the full layout that the cases are measured against.
    const auto reference = makePane();
    const int height = reference->view()->height();
    const int callY = yPos(*reference, popup(*reference, "standardCallApplicationPopup"));
    const int telY = yPos(*reference, popup(*reference, "standardTelApplicationPopup"));
    const int scriptY = yPos(*reference, popup(*reference, "callScriptPopup"));
    const int scriptTop = popup(*reference, "callScriptPopup")->y();
    EXPECT_EQ(height, int(reference->callHandlingPreferencesViewOriginalHeight()));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        // Set before the pane is made, because the rows are laid out while makePane runs.
        defaults().setObject(QStringLiteral("DebugURISchemeHandlers"), Value(c.mask));
        // The reference pane and the earlier cases have asked about schemes too; clearing the
        // record leaves the questions of this pane.
        m_handlers->asked.clear();
        const auto pane = makePane();
        EXPECT_EQ(pane->view()->height(), height - c.lower);
        QComboBox* call = popup(*pane, "standardCallApplicationPopup");
        QComboBox* tel = popup(*pane, "standardTelApplicationPopup");
        if (!(c.mask & 1)) {
            EXPECT_EQ(yPos(*pane, call), callY + c.callShift);
            EXPECT_EQ(yPos(*pane, control<QLabel>(*pane, "standardCallApplicationTextField")) - yPos(*pane, call),
                      yPos(*reference, control<QLabel>(*reference, "standardCallApplicationTextField")) - callY)
                << "label and popup move together";
        } else {
            // A hidden row is moved below the pane's bottom edge, so its position is tested and
            // not its visibility.
            EXPECT_GT(call->y(), pane->view()->height()) << "out of sight";
        }
        if (c.telKeepsDistance)
            EXPECT_EQ(yPos(*pane, tel), telY);
        else
            EXPECT_GT(tel->y(), pane->view()->height());
        EXPECT_EQ(yPos(*pane, popup(*pane, "callScriptPopup")), scriptY) << "what lies below the rows stays";
        // The same control seen from the top: its distance from the bottom is unchanged and the
        // pane is lower, so y falls by the same amount. For mask 2 that is scriptTop - 26.
        EXPECT_EQ(popup(*pane, "callScriptPopup")->y(), scriptTop - c.lower);
        if (c.mask == 7) {
            // The schemes of hidden rows are not even looked up, so nothing can be claimed for
            // them.
            EXPECT_EQ(m_handlers->asked, QStringList{QStringLiteral("velmor")});
            EXPECT_EQ(sentence(*pane), QStringLiteral("Velmor supports dialing URI type velmor:"));
        }

        // A second filling lays out from what was recorded, not from where things are now.
        QList<QRect> first;
        for (QWidget* child : pane->view()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            first.append(child->geometry());
        // If the layout started from the present positions, each refresh would move the rows by
        // another 26 pixels for every hidden one.
        pane->refresh();
        QList<QRect> second;
        for (QWidget* child : pane->view()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            second.append(child->geometry());
        EXPECT_EQ(first, second);
        EXPECT_EQ(pane->view()->height(), height - c.lower);
    }
}

TEST_F(CallHandlingPaneTest, ScriptChoiceIsWrittenOnlyOnClosing)
{
    const QString userScript = m_home.dataHome() + QStringLiteral("/Velmor/Scripts/Log calls.js");
    // The first and last entries share a file name, so title and selection cannot be matched by
    // name; the place in the list has to decide.
    const QStringList scripts{QStringLiteral("Open CRM.js"), userScript, QStringLiteral("/opt/scripts/Open CRM.js")};
    defaults().setObject(QStringLiteral("ActiveCallScript"), Value(userScript));
    const auto pane = makePane(scripts);
    pane->refresh();
    QComboBox* popup = CallHandlingFixture::popup(*pane, "callScriptPopup");
    auto* path = control<QLineEdit>(*pane, "callScriptPathField");
    EXPECT_TRUE(popup->isEnabled());
    EXPECT_EQ(items(popup),
              (QStringList{QString(), QStringLiteral("Open CRM.js"), QStringLiteral("Log calls.js"), QStringLiteral("Open CRM.js")}))
        << "one item per entry, also with the same name";
    // Item 0 is the empty one, so the script at place n of the list is item n + 1: the user's
    // script is second and therefore item 2.
    EXPECT_EQ(popup->currentIndex(), 2);
    // The private home is shortened to "~" in the field, while the setting keeps the full path.
    EXPECT_EQ(path->text(), QStringLiteral("~/.local/share/Velmor/Scripts/Log calls.js"));

    popup->setCurrentIndex(1);
    emit popup->activated(1);
    // An entry without a directory has no path to show, and the field says "built-in" instead.
    EXPECT_EQ(path->text(), QStringLiteral("built-in"));
    popup->setCurrentIndex(3);
    emit popup->activated(3);
    EXPECT_EQ(path->text(), QStringLiteral("/opt/scripts/Open CRM.js"));
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("ActiveCallScript")), userScript) << "not before closing";

    pane->applyOnClose();
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("ActiveCallScript")), QStringLiteral("/opt/scripts/Open CRM.js"));

    // The empty item means no script: closing then removes the setting instead of storing an empty
    // text.
    popup->setCurrentIndex(0);
    emit popup->activated(0);
    EXPECT_TRUE(path->text().isEmpty());
    pane->applyOnClose();
    EXPECT_TRUE(defaults().objectForKey(QStringLiteral("ActiveCallScript")).isNull());
}

TEST_F(CallHandlingPaneTest, AnUnknownScriptSelectsTheEmptyItemAndClosingRemovesIt)
{
    defaults().setObject(QStringLiteral("ActiveCallScript"), Value(QStringLiteral("/gone/Old.js")));
    const auto pane = makePane({QStringLiteral("Open CRM.js")});
    pane->refresh();
    EXPECT_EQ(popup(*pane, "callScriptPopup")->currentIndex(), 0);
    // Closing writes what the popup shows. The empty item is selected, so the stale path is
    // removed although the user chose nothing.
    pane->applyOnClose();
    EXPECT_TRUE(defaults().objectForKey(QStringLiteral("ActiveCallScript")).isNull());
}

TEST_F(CallHandlingPaneTest, WithoutScriptsThePopupIsOffAndClosingKeepsTheScript)
{
    defaults().setObject(QStringLiteral("ActiveCallScript"), Value(QStringLiteral("Open CRM.js")));
    const auto pane = makePane();
    pane->refresh();
    EXPECT_FALSE(popup(*pane, "callScriptPopup")->isEnabled());
    // A disabled popup offers no choice, so closing must not take its state for "no script". This
    // is what separates an empty script list from a list that lacks the active script.
    pane->applyOnClose();
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("ActiveCallScript")), QStringLiteral("Open CRM.js"));
}

TEST_F(CallHandlingPaneTest, ANewScriptListKeepsTheChosenScript)
{
    const auto pane = makePane({QStringLiteral("B.js"), QStringLiteral("C.js")});
    pane->refresh();
    QComboBox* popup = CallHandlingFixture::popup(*pane, "callScriptPopup");
    // C.js is item 2 here and has not been stored yet, so the pane can know it from the popup
    // alone.
    popup->setCurrentIndex(2);
    // The new list moves C.js to item 3. Keeping the index would select B.js instead, and closing
    // would then store the wrong script.
    pane->setScriptFiles({QStringLiteral("A.js"), QStringLiteral("B.js"), QStringLiteral("C.js")});
    EXPECT_EQ(popup->currentText(), QStringLiteral("C.js"));
    pane->applyOnClose();
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("ActiveCallScript")), QStringLiteral("C.js"));
}

TEST_F(CallHandlingPaneTest, NumberFormatIsChosenByItsTag)
{
    defaults().setObject(QStringLiteral("PhoneNumberFormatForCallScripts"), Value(std::int64_t(11)));
    const auto pane = makePane();
    pane->refresh();
    QComboBox* formats = popup(*pane, "callScriptNumberTypePopup");
    // Each item carries its format number as data, so the setting does not depend on the order or
    // the wording of the items.
    EXPECT_EQ(formats->currentData().toLongLong(), 11);
    const int international = formats->findData(QVariant::fromValue<qlonglong>(10));
    // findData gives -1 when no item carries the number; going on would clear the selection and
    // test something else.
    ASSERT_GE(international, 0);
    formats->setCurrentIndex(international);
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("PhoneNumberFormatForCallScripts")), 11) << "not before closing";
    pane->applyOnClose();
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("PhoneNumberFormatForCallScripts")), 10);
}

TEST_F(CallHandlingPaneTest, TheTestButtonShowsACard)
{
    const auto pane = makePane();
    control<QPushButton>(*pane, "testGhostWindowButton")->click();
    // A second press asks for a card again: the callback runs for each click, and click() has
    // called it by the time it returns.
    control<QPushButton>(*pane, "testGhostWindowButton")->click();
    EXPECT_EQ(m_testCardPresses, 2);
}

} // namespace
