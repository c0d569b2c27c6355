/*
 * Builds a small, complete surrounding for a pane and takes it down again, so that a test neither
 * reads nor changes the real user's settings. The constructor writes the bundle before making it
 * the main one, and then starts with fresh defaults. A test first prepares settings and handlers,
 * then calls makePane, and afterwards looks up controls by their object names. What the pane did
 * shows in the handlers, the defaults and the count of card presses.
 */
#pragma once

// The Call Handling pane's tests: a bundle with the pane's interface file and the English
// strings, fresh settings, a private home, and URL-scheme handlers kept in memory.

#include "preferences/CallHandlingPane.h"

#include "fake_url_scheme_handlers.h"
#include "file_contents.h"
#include "test_environment.h"

#include "foundation/QKLog.h"

#include "core/bundle.h"
#include "core/user_defaults.h"
#include "fresh_defaults.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace velmor::test {

class CallHandlingFixture : public ::testing::Test {
protected:
    CallHandlingFixture()
    {
        const QString bundle = m_home.path() + QStringLiteral("/Velmor");
        writeFile(bundle + QStringLiteral("/Info.plist"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
                                                          "<key>CFBundleIdentifier</key><string>org.velmor.test</string>\n"
                                                          "<key>NSHumanReadableShortName</key><string>Velmor</string>\n</dict></plist>\n");
        for (const char* resource : {"CallHandlingPane.ui", "en.lproj/Localizable.strings"})
            writeFile(bundle + QStringLiteral("/Resources/") + QLatin1String(resource),
                      readFile(QStringLiteral(VELMOR_RESOURCES_DIR "/") + QLatin1String(resource)));
        Bundle::setMainBundle(Bundle::bundleWithPath(bundle));
        useFreshStandardDefaults(QStringLiteral("org.velmor.test"));
        QKLog::initializeTraceDefaultsDict();
    }
    // The destructor body runs before the members are destroyed, so the main bundle is reset while
    // the home holding its files still exists.
    ~CallHandlingFixture() override { Bundle::setMainBundle(nullptr); }

    // Without handlers of its own a test gets the shared fake, which it can still inspect through
    // m_handlers. The former ids are read at this call, so they must be set before it.
    std::unique_ptr<CallHandlingPane> makePane(const QStringList& scriptFiles = {}, std::shared_ptr<URLSchemeHandlers> handlers = nullptr)
    {
        CallHandlingPane::Environment environment;
        environment.urlSchemeHandlers = handlers ? handlers : m_handlers;
        environment.ownDesktopFileID = QStringLiteral("org.velmor.Velmor.desktop");
        environment.formerDesktopFileIDs = m_formerDesktopFileIDs;
        // The callback holds a pointer to the fixture, so a pane must not outlive its test.
        environment.showTestCallerCard = [this] { ++m_testCardPresses; };
        auto pane = std::make_unique<CallHandlingPane>(scriptFiles, environment);
        EXPECT_TRUE(pane->view()) << "the pane's interface file did not load";
        return pane;
    }

    template <class T>
    static T* control(CallHandlingPane& pane, const char* name)
    {
        // A missing control is reported by name and returned as null; callers use the result
        // directly, so a renamed control stops the test at its first use.
        T* found = pane.view() ? pane.view()->findChild<T*>(QLatin1String(name)) : nullptr;
        EXPECT_TRUE(found) << name;
        return found;
    }
    static QComboBox* popup(CallHandlingPane& pane, const char* name) { return control<QComboBox>(pane, name); }

    static QStringList items(QComboBox* popup)
    {
        QStringList titles;
        for (int i = 0; i < popup->count(); ++i)
            titles.append(popup->itemText(i));
        return titles;
    }

    // A control's distance from the pane's bottom edge, the measure the layout keeps.
    static int yPos(CallHandlingPane& pane, const QWidget* control) { return pane.view()->height() - (control->y() + control->height()); }

    // Looked up at each call, so a test works on the fresh defaults installed by the constructor.
    static UserDefaults& defaults() { return UserDefaults::standard(); }

    PrivateHome m_home;
    std::shared_ptr<FakeURLSchemeHandlers> m_handlers = std::make_shared<FakeURLSchemeHandlers>();
    int m_testCardPresses = 0;
    QStringList m_formerDesktopFileIDs;
};

} // namespace velmor::test
