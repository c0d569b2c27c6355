#pragma once

// A main bundle made in a temporary folder for one test: an Info.plist with the given
// entries (or none) and any resource files. The previous main bundle comes back when the
// fixture goes.

#include "core/bundle.h"

#include "file_contents.h"

#include <QDir>
#include <QList>
#include <QMap>
#include <QPair>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace velmor::test {

using InfoEntries = QList<QPair<QString, QString>>; // key, XML element ("<string>x</string>")

class FixtureMainBundle {
public:
    FixtureMainBundle()
        : m_previous(Bundle::mainBundle())
    {}
    ~FixtureMainBundle() { Bundle::setMainBundle(m_previous); }
    FixtureMainBundle(const FixtureMainBundle&) = delete;
    FixtureMainBundle& operator=(const FixtureMainBundle&) = delete;

    // Makes a new bundle folder and installs it as the main bundle.
    void install(const std::optional<InfoEntries>& info, const QMap<QString, QByteArray>& files = {})
    {
        const QString path = m_dir.filePath(QStringLiteral("Fixture%1").arg(++m_count));
        ASSERT_TRUE(QDir().mkpath(path));
        if (info)
            writeFile(path + QStringLiteral("/Info.plist"), infoPlist(*info));
        for (auto file = files.begin(); file != files.end(); ++file)
            writeFile(path + u'/' + file.key(), file.value());
        const std::shared_ptr<Bundle> bundle = Bundle::bundleWithPath(path);
        ASSERT_TRUE(bundle);
        Bundle::setMainBundle(bundle);
    }

private:
    static QByteArray infoPlist(const InfoEntries& entries)
    {
        QString plist = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<plist version=\"1.0\"><dict>\n"
                                       "<key>CFBundleIdentifier</key><string>org.example.fixture</string>\n");
        for (const auto& [key, element] : entries)
            plist += QStringLiteral("<key>") + key + QStringLiteral("</key>") + element + u'\n';
        plist += QStringLiteral("</dict></plist>\n");
        return plist.toUtf8();
    }

    std::shared_ptr<Bundle> m_previous;
    QTemporaryDir m_dir;
    int m_count = 0;
};

} // namespace velmor::test
