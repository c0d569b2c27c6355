#pragma once

// Where the window tests render the main states of each window: PNG files in the build
// tree's window-images/ folder, or in $VELMOR_WINDOW_IMAGES when that is set, for a person
// to look at.

#include "test_environment.h"

#include "ui/window_controller.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

namespace velmor::test {

inline QString windowImageFolder()
{
    const QString chosen = qEnvironmentVariable("VELMOR_WINDOW_IMAGES");
    return chosen.isEmpty() ? buildDir() + QStringLiteral("/window-images") : chosen;
}

// Renders the controller's window as it stands to "<name>.png"; the test fails when that
// gives no readable image.
inline void renderWindow(WindowController& controller, const QString& name)
{
    ASSERT_TRUE(QDir().mkpath(windowImageFolder()));
    const QString path = windowImageFolder() + u'/' + name + QStringLiteral(".png");
    ASSERT_TRUE(controller.saveWindowImage(path)) << path.toStdString();
    EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
}

} // namespace velmor::test
