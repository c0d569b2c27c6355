#pragma once

// A line of the TCP test plug-in for the program as a child process: the plug-in linked
// into the private home's plug-in folder, the settings file with one active line to a
// server of the test's own, and the server's side of the log-in.

#include "file_contents.h"
#include "wait_until.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

namespace velmor::test {

// `extraConfiguration`: more plist entries of the line's configuration.
inline void storeTcpTestLine(quint16 port, const QString& extraConfiguration = {})
{
    const QString plugIns = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Velmor/PlugIns");
    QDir().mkpath(plugIns);
    QFile::link(QStringLiteral(VELMOR_TEST_PLUGIN_BUNDLES "/TestTCPLine.velmorconnection"),
                plugIns + QStringLiteral("/TestTCPLine.velmorconnection"));
    writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/org.velmor.Velmor.plist"),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                             "<key>ConnectionDescription</key><array><dict>"
                             "<key>pluginIdentifier</key><string>org.velmor.test.TestTCPLine</string>"
                             "<key>configuration</key><dict>"
                             "<key>name</key><string>Desk</string>"
                             "<key>connectionID</key><string>desk</string>"
                             "<key>isActive</key><true/>"
                             "<key>server</key><string>127.0.0.1</string>"
                             "<key>port</key><integer>%1</integer>"
                             "<key>username</key><string>alice</string>%2"
                             "</dict></dict></array>"
                             "<key>InstallContactsPlugin</key><string>NO</string>"
                             "</dict></plist>\n")
                  .arg(port)
                  .arg(extraConfiguration)
                  .toUtf8());
}

// The program's next link: accepted, greeted and logged in; null when none came.
inline QTcpSocket* acceptTcpTestLineLogin(QTcpServer& server)
{
    if (!waitUntil([&] { return server.hasPendingConnections(); }, 20))
        return nullptr;
    QTcpSocket* socket = server.nextPendingConnection();
    socket->write("HELLO test\r\n");
    if (!waitUntil([&] { return socket->canReadLine(); }))
        return nullptr;
    socket->readLine();
    socket->write("LOGIN OK\r\n");
    return socket;
}

} // namespace velmor::test
