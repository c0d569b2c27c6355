// Interface files read at run time: the widget tree, and the outlets checked at load.

#include "ui/interface_file.h"

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmor;
using namespace Qt::StringLiterals;

namespace {

// The line edit and the check box sit two levels below the dialog, so finding them requires a
// search deeper than the direct children. The broken cases further down reuse this valid file with
// outlets that do not fit it.
const QByteArray panel = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Panel</class>
 <widget class="QDialog" name="Panel">
  <widget class="QWidget" name="content">
   <widget class="QLineEdit" name="host"/>
   <widget class="QCheckBox" name="secure"/>
  </widget>
 </widget>
</ui>
)";

class InterfaceFileTest : public testing::Test {
protected:
    // The file is closed, and so flushed, when the local QFile goes out of scope, before the
    // caller can load the path. The check is an EXPECT because an ASSERT cannot be used in a
    // function that returns a value.
    QString write(const QByteArray& contents)
    {
        const QString path = folder.filePath(u"Panel.ui"_s);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        return path;
    }
    QTemporaryDir folder;
};

TEST_F(InterfaceFileTest, BuildsTheTreeAndFindsItsOutlets)
{
    QString error;
    const std::unique_ptr<QWidget> root = InterfaceFile::load(
        write(panel), {outlet<QDialog>(u"Panel"_s), outlet<QWidget>(u"content"_s), outlet<QLineEdit>(u"host"_s)}, &error);
    ASSERT_TRUE(root) << error.toStdString();
    EXPECT_TRUE(qobject_cast<QDialog*>(root.get()));
    // The search includes the root itself, which a plain findChild() on the root would not.
    EXPECT_EQ(InterfaceFile::find<QDialog>(root.get(), u"Panel"_s), root.get());
    ASSERT_TRUE(InterfaceFile::find<QCheckBox>(root.get(), u"secure"_s));
    // An object with the right name but another class gives null, just like a name that does not
    // exist.
    EXPECT_EQ(InterfaceFile::find<QLineEdit>(root.get(), u"secure"_s), nullptr);
    EXPECT_EQ(InterfaceFile::find<QWidget>(root.get(), u"absent"_s), nullptr);
}

// A view class of the program named in the file: made by its registered factory, the
// file's properties set on it; a class that nobody registered is reported by the outlet
// check, as the loader falls back to the class it extends.
TEST_F(InterfaceFileTest, MakesRegisteredClassesAndReportsOthers)
{
    // Both classes are declared as extending QWidget, but only the counter gets a factory. One
    // load can thus meet a registered and an unregistered class side by side.
    const QByteArray custom = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Panel</class>
 <widget class="QWidget" name="Panel">
  <widget class="InterfaceFileTestCounter" name="counter">
   <property name="minimumSize"><size><width>40</width><height>21</height></size></property>
  </widget>
  <widget class="InterfaceFileTestUnregistered" name="unregistered"/>
 </widget>
 <customwidgets>
  <customwidget><class>InterfaceFileTestCounter</class><extends>QWidget</extends></customwidget>
  <customwidget><class>InterfaceFileTestUnregistered</class><extends>QWidget</extends></customwidget>
 </customwidgets>
</ui>
)";
    // The registry is the process's: the suite may run more than once in one process.
    static int made = 0;
    // As a static, this registers once per process and keeps the result. On a repeated run a
    // second registration would return false and fail the assertion below.
    static const bool registered = InterfaceFile::registerWidgetClass(u"InterfaceFileTestCounter"_s, [](QWidget* parent) -> QWidget* {
        ++made;
        auto* counter = new QSpinBox(parent);
        counter->setValue(7);
        return counter;
    });
    ASSERT_TRUE(registered);
    // The refused factory must not replace the first one: the load below still yields a spin box,
    // not a plain QWidget.
    EXPECT_FALSE(InterfaceFile::registerWidgetClass(u"InterfaceFileTestCounter"_s, [](QWidget* parent) -> QWidget* {
        return new QWidget(parent);
    })) << "a name is registered once";
    EXPECT_FALSE(InterfaceFile::registerWidgetClass(u"InterfaceFileTestEmpty"_s, {}));
    // The count carries over between repeated runs, so only the difference is checked: a second
    // run starts at 1 and expects 2.
    const int madeBefore = made;

    const QString path = write(custom);
    QString error;
    // The outlet asks for a QSpinBox although the file says that the class extends QWidget, so the
    // check goes by the object actually made.
    const std::unique_ptr<QWidget> root = InterfaceFile::load(path, {outlet<QSpinBox>(u"counter"_s)}, &error);
    ASSERT_TRUE(root) << error.toStdString();
    EXPECT_EQ(made, madeBefore + 1);
    auto* counter = InterfaceFile::find<QSpinBox>(root.get(), u"counter"_s);
    ASSERT_TRUE(counter);
    // The 7 comes from the factory and the minimum size from the file, which shows that the
    // properties are applied to the very widget the factory returned.
    EXPECT_EQ(counter->value(), 7);
    EXPECT_EQ(counter->minimumSize(), QSize(40, 21));
    EXPECT_EQ(counter->parentWidget(), root.get());

    EXPECT_EQ(InterfaceFile::load(path, {outlet<QSpinBox>(u"unregistered"_s)}, &error), nullptr);
    EXPECT_TRUE(error.contains(u"unregistered is a QWidget, not a QSpinBox"_s)) << error.toStdString();
}

struct BrokenFile {
    const char* label;
    QByteArray contents; // empty: no file at all
    // Left empty in the cases that fail before any outlet is looked at.
    QList<Outlet> outlets;
    const char* error; // part of the reported error
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BrokenFile. Failures then show the label instead of the raw bytes of the structure.
void PrintTo(const BrokenFile& c, std::ostream* out)
{
    *out << c.label;
}

class BrokenInterfaceFile : public InterfaceFileTest, public testing::WithParamInterface<BrokenFile> {};

TEST_P(BrokenInterfaceFile, IsRefusedWithTheReason)
{
    const BrokenFile& c = GetParam();
    const QString path = c.contents.isEmpty() ? folder.filePath(u"Missing.ui"_s) : write(c.contents);
    QString error;
    EXPECT_EQ(InterfaceFile::load(path, c.outlets, &error), nullptr);
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
}

TEST_F(InterfaceFileTest, APipeInTheFilesPlaceIsRefused)
{
    const QString path = folder.filePath(u"Panel.ui"_s);
    // Opening a named pipe for reading normally blocks until some process opens it for writing, so
    // a load that does not check the file type first could hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // Should the load block on the pipe, a writer lets it go on after a while, and it fails.
    std::mutex mutex;
    std::condition_variable condition;
    bool loaded = false;
    // The predicate handles spurious wakeups and also a load that finishes before this thread
    // starts to wait. After 20 seconds without success the failure is recorded and the pipe
    // opened, so that the test ends instead of hanging.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!condition.wait_for(lock, std::chrono::seconds(20), [&] { return loaded; })) {
            ADD_FAILURE() << "the load blocks on a named pipe";
            // On Linux, opening a pipe for both reading and writing does not wait for another end.
            // Closing it again leaves a blocked reader with end of file.
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    QString error;
    // An EXPECT, not an ASSERT: returning early would skip the join below, and destroying a
    // joinable thread terminates the program.
    EXPECT_EQ(InterfaceFile::load(path, {}, &error), nullptr);
    {
        // Setting the flag under the mutex keeps the notification from slipping in between the
        // watchdog's test of the flag and its wait.
        const std::lock_guard lock(mutex);
        loaded = true;
    }
    condition.notify_one();
    watchdog.join();
    EXPECT_TRUE(error.contains(u"not a regular file"_s)) << error.toStdString();
}

// The first two cases fail on the file and the last two on the outlets. The labels become part of
// the test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenInterfaceFile,
    testing::Values(BrokenFile{"missingFile", {}, {}, "cannot open"},
                    BrokenFile{"notAnInterfaceFile", "<html>nothing to see</html>", {}, "cannot load"},
                    BrokenFile{"missingOutlet",
                               panel,
                               {outlet<QLineEdit>(u"host"_s), outlet<QWidget>(u"advancedView"_s)},
                               "has no object named advancedView"},
                    BrokenFile{"outletOfAnotherClass", panel, {outlet<QLineEdit>(u"secure"_s)}, "secure is a QCheckBox, not a QLineEdit"}),
    [](const testing::TestParamInfo<BrokenFile>& param) { return std::string(param.param.label); });

} // namespace
