// The binder between controls and a shared dictionary: values shown, edits stored, and
// changes that arrive from other threads or after the binder is gone.

#include "ui/binder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <thread>

using namespace velmor;
using namespace Qt::StringLiterals;

namespace {

// A form with one control of each kind bound to a key, and one control without a key.
class Form {
public:
    // Each control is created as a child of root, which deletes it, so the pointers below are
    // plain references that nobody frees. Tests declare the form before the binder, so the binder
    // is destroyed first, while the controls still exist.
    Form()
    {
        auto* layout = new QVBoxLayout(&root);
        host = add<QLineEdit>(layout, "host");
        secure = add<QCheckBox>(layout, "secure");
        lines = add<QSpinBox>(layout, "lines");
        lines->setRange(0, 64);
        transport = add<QComboBox>(layout, "transport");
        // Adding the first item to an empty combo box selects it. An index of -1 seen later
        // therefore comes from the binder, not from the way the form was built.
        transport->addItems({u"tcp"_s, u"udp"_s});
        codec = add<QComboBox>(layout, "codec");
        // These items carry a number as their data, while the transport items have text alone.
        // Together the two boxes cover both kinds of stored value.
        codec->addItem(u"G.711"_s, 711);
        codec->addItem(u"G.722"_s, 722);
        unbound = new QLineEdit(&root);
        layout->addWidget(unbound);
    }

    // The key travels as a dynamic property, and its name must match the one the tests pass to
    // Binder. The order of the calls to add() is also the order the tests expect from keys().
    template <class T>
    T* add(QVBoxLayout* layout, const char* key)
    {
        auto* control = new T(&root);
        control->setProperty("configKey", QString::fromLatin1(key));
        layout->addWidget(control);
        return control;
    }

    QWidget root;
    QLineEdit* host;
    QCheckBox* secure;
    QSpinBox* lines;
    QComboBox* transport;
    QComboBox* codec;
    QLineEdit* unbound;
};

TEST(Binder, BindsTheControlsThatNameAKey)
{
    Form form;
    Binder binder(&form.root, "configKey");
    // The unbound line edit is missing from the list because it has no configKey property.
    EXPECT_EQ(binder.keys(), (QStringList{u"host"_s, u"secure"_s, u"lines"_s, u"transport"_s, u"codec"_s}));
}

TEST(Binder, ShowsTheDictionarysValuesWhateverTheirStoredForm)
{
    Form form;
    Binder binder(&form.root, "configKey");
    binder.setDictionary(MutableDictionary::create(
        {{u"host"_s, u"pbx-a"_s}, {u"secure"_s, u"YES"_s}, {u"lines"_s, u"7"_s}, {u"transport"_s, u"udp"_s}, {u"codec"_s, 722}}));
    EXPECT_EQ(form.host->text(), u"pbx-a"_s);
    EXPECT_TRUE(form.secure->isChecked());
    EXPECT_EQ(form.lines->value(), 7);
    EXPECT_EQ(form.transport->currentText(), u"udp"_s);
    EXPECT_EQ(form.codec->currentText(), u"G.722"_s);

    // Absent entries show as empty controls.
    binder.setDictionary(MutableDictionary::create({{u"host"_s, 5060}}));
    // The number 5060 is stored as an integer and shown as its decimal text.
    EXPECT_EQ(form.host->text(), u"5060"_s);
    EXPECT_FALSE(form.secure->isChecked());
    // With no entry the spin box falls back to 0, replacing the 7 shown a moment ago.
    EXPECT_EQ(form.lines->value(), 0);
    EXPECT_EQ(form.transport->currentIndex(), -1);
}

TEST(Binder, StoresWhatTheUserEdits)
{
    Form form;
    Binder binder(&form.root, "configKey");
    const MutableDictionary::Ptr settings = MutableDictionary::create({{u"host"_s, u"pbx-a"_s}, {u"codec"_s, 711}});
    binder.setDictionary(settings);

    // The selection makes the typed characters replace "pbx-a" instead of being added to it.
    form.host->selectAll();
    QTest::keyClicks(form.host, u"pbx-b"_s);
    EXPECT_EQ(settings->value(u"host"_s), Value(u"pbx-a"_s)); // not before editing ends
    // Return makes the line edit report that editing has finished; the single key clicks before it
    // only change the text.
    QTest::keyClick(form.host, Qt::Key_Return);
    EXPECT_EQ(settings->value(u"host"_s), Value(u"pbx-b"_s));

    form.secure->click();
    EXPECT_EQ(settings->value(u"secure"_s), Value(true));
    // Setting a value from code emits the same change signal as the user's own input, provided
    // that the value differs, as 12 does from the 0 shown for the absent entry.
    form.lines->setValue(12);
    EXPECT_EQ(settings->value(u"lines"_s), Value(12));
    // The absent transport entry left the box at -1, so choosing index 0 is a real change. The
    // item has no data, so its text is what gets stored.
    form.transport->setCurrentIndex(0);
    EXPECT_EQ(settings->value(u"transport"_s), Value(u"tcp"_s));
    form.codec->setCurrentIndex(1);
    EXPECT_EQ(settings->value(u"codec"_s), Value(722)); // the item's data, not its text
    EXPECT_FALSE(settings->contains(u""_s));
}

TEST(Binder, CommitEditingStoresTextThatIsStillBeingTyped)
{
    Form form;
    Binder binder(&form.root, "configKey");
    const MutableDictionary::Ptr settings = MutableDictionary::create();
    binder.setDictionary(settings);
    // No Return follows, so the text is still pending in the control when commitEditing() is
    // called.
    QTest::keyClicks(form.host, u"pbx-c"_s);
    binder.commitEditing();
    EXPECT_EQ(settings->value(u"host"_s), Value(u"pbx-c"_s));
    EXPECT_EQ(settings->count(), 1); // controls the user left alone are not written
}

TEST(Binder, FollowsChangesOfTheDictionaryAndRepointing)
{
    Form form;
    Binder binder(&form.root, "configKey");
    const MutableDictionary::Ptr first = MutableDictionary::create({{u"host"_s, u"one"_s}});
    const MutableDictionary::Ptr second = MutableDictionary::create({{u"host"_s, u"two"_s}});
    binder.setDictionary(first);
    // A change made on the controls' own thread shows at once, with no event loop turn in between.
    first->setValue(u"host"_s, u"one-b"_s);
    EXPECT_EQ(form.host->text(), u"one-b"_s);

    binder.setDictionary(second);
    EXPECT_EQ(form.host->text(), u"two"_s);
    first->setValue(u"host"_s, u"one-c"_s); // no longer shown
    EXPECT_EQ(form.host->text(), u"two"_s);
    // An edit after repointing goes to the second dictionary alone.
    form.lines->setValue(3);
    EXPECT_EQ(second->value(u"lines"_s), Value(3));
    EXPECT_FALSE(first->contains(u"lines"_s));
}

TEST(Binder, ChangesFromAnotherThreadReachTheControlsThroughTheEventLoop)
{
    Form form;
    Binder binder(&form.root, "configKey");
    const MutableDictionary::Ptr settings = MutableDictionary::create({{u"host"_s, u"main"_s}});
    binder.setDictionary(settings);

    // Joining the worker first makes sure that its change is complete, so the old text below shows
    // a delivery still waiting, not a thread that has yet to run.
    std::thread([&] { settings->setValue(u"host"_s, u"worker"_s); }).join();
    EXPECT_EQ(form.host->text(), u"main"_s); // not touched from the worker
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(form.host->text(), u"worker"_s);
}

TEST(Binder, ChangesAfterTheBinderIsGoneAreHarmless)
{
    // Declared outside the inner block so that the dictionary outlives both the binder and the
    // controls.
    const MutableDictionary::Ptr settings = MutableDictionary::create();
    {
        Form form;
        Binder binder(&form.root, "configKey");
        binder.setDictionary(settings);
        // A change from another thread whose delivery is still queued when the binder goes.
        std::thread([&] { settings->setValue(u"host"_s, u"late"_s); }).join();
    }
    // Runs whatever the "late" change left in the queue, now that its target no longer exists. The
    // two changes after it then cover a notification from another thread and one from this thread.
    QCoreApplication::sendPostedEvents();
    std::thread([&] { settings->setValue(u"host"_s, u"later"_s); }).join();
    settings->setValue(u"host"_s, u"last"_s);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(settings->value(u"host"_s), Value(u"last"_s));
}

TEST(Binder, WithoutADictionaryEditsGoNowhere)
{
    Form form;
    Binder binder(&form.root, "configKey");
    form.lines->setValue(5);
    // Text set from code does not count as typing, so commitEditing() is called to cover the path
    // that would store it, with no dictionary to store it in.
    form.host->setText(u"typed"_s);
    binder.commitEditing();
    EXPECT_EQ(binder.dictionary(), nullptr);
}

} // namespace
