#pragma once

// Two Local Users peers for real: two network namespaces joined by a veth pair, each peer
// a copy of the test program running inside one of them with its own host name, system
// bus and avahi-daemon. The outer test makes the namespaces and runs the peers
// (runPeers); inside, VELMOR_LOCALUSERS_PEER says which peer a process is ("a" or "b")
// and PeerNetwork sets up its surroundings. Needs root; a peer that cannot set up says
// why and the whole test is skipped.

#include "system/dns_sd.h"

#include "daemon_process.h"
#include "private_bus.h"
#include "test_environment.h"
#include "wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/mount.h>
#include <unistd.h>

namespace velmor::test::peers {

inline constexpr char kPeerVariable[] = "VELMOR_LOCALUSERS_PEER";           // "a" or "b" inside a namespace
inline constexpr char kSharedFolderVariable[] = "VELMOR_LOCALUSERS_SHARED"; // a folder both peers see
inline constexpr double kNetworkSeconds = 30.0;

inline QString peerName(const QString& peer)
{
    return QStringLiteral("Peer ") + peer.toUpper();
}
inline QString hostOf(const QString& peer)
{
    return QStringLiteral("velmor-lu-") + peer;
}
// Both peers' kernel host name, as on machines cloned from one image: each is announced
// on the network under hostOf() all the same.
inline const QByteArray kClonedKernelHostName = "velmor-lu-clone";
inline QString otherPeer(const QString& peer)
{
    return peer == QStringLiteral("a") ? QStringLiteral("b") : QStringLiteral("a");
}

inline bool run(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ok = process.waitForFinished(15000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return ok;
}

// What a peer prints when its surroundings cannot be set up: the whole test is skipped.
inline constexpr char kSkipMarker[] = "VELMOR-PEER-SKIP: ";

#define SKIP_PEER_UNLESS(condition, reason)                                                                                                \
    if (!(condition)) {                                                                                                                    \
        std::printf("%s%s\n", ::velmor::test::peers::kSkipMarker, QString(reason).toLocal8Bit().constData());                              \
        std::fflush(stdout);                                                                                                               \
        GTEST_SKIP();                                                                                                                      \
    }

// ---- Inside a namespace: one peer.

class AvahiDaemon {
public:
    AvahiDaemon(const QString& busAddress, const QString& interface, const QString& hostName, const QString& folder)
        : m_config(folder + QStringLiteral("/avahi-daemon.conf"))
    {
        QFile file(m_config);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("[server]\nhost-name=%2\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=%1\nenable-dbus=yes\n"
                                  "[wide-area]\nenable-wide-area=no\n[publish]\npublish-workstation=no\npublish-hinfo=no\n")
                       .arg(interface, hostName)
                       .toUtf8());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~AvahiDaemon() { stop(); }

    bool start()
    {
        m_log.clear();
        if (!startDaemon(m_process, QStringLiteral("avahi-daemon"),
                         {QStringLiteral("--no-drop-root"), QStringLiteral("--no-chroot"), QStringLiteral("--no-rlimits"),
                          QStringLiteral("-f"), m_config},
                         &m_log))
            return false;
        return waitUntil(
                   [this] {
                       m_log += QString::fromLocal8Bit(m_process.readAll());
                       return m_log.contains(QStringLiteral("Server startup complete")) || m_process.state() == QProcess::NotRunning;
                   },
                   20) &&
               m_process.state() == QProcess::Running;
    }
    void stop() { stopDaemon(m_process); }
    QString log() { return m_log + QString::fromLocal8Bit(m_process.readAll()); }

private:
    QString m_config;
    QProcess m_process;
    QString m_log;
};

// A peer's host name, private /run/avahi-daemon, home, system bus and avahi-daemon, and a
// DNS-SD layer on it. Check skipReason() first (with SKIP_PEER_UNLESS).
class PeerNetwork {
public:
    explicit PeerNetwork(const QString& me)
        : me(me)
    {
        const QByteArray host = kClonedKernelHostName;
        if (::sethostname(host.constData(), static_cast<size_t>(host.size())) != 0) {
            m_skip = QStringLiteral("no host name of its own");
            return;
        }
        QDir().mkpath(QStringLiteral("/run/avahi-daemon"));
        if (::mount("tmpfs", "/run/avahi-daemon", "tmpfs", 0, "mode=0755") != 0) {
            m_skip = QStringLiteral("no private /run/avahi-daemon can be mounted");
            return;
        }
        if (!bus.isRunning()) {
            m_skip = QStringLiteral("no private system bus: ") + bus.failure();
            return;
        }
        m_systemBus = std::make_unique<ScopedEnv>("DBUS_SYSTEM_BUS_ADDRESS", bus.address().toUtf8());
        daemon = std::make_unique<AvahiDaemon>(bus.address(), QStringLiteral("vlu-") + me, hostOf(me), home.path());
        if (!daemon->start()) {
            m_skip = QStringLiteral("avahi-daemon does not start: ") + daemon->log().trimmed();
            return;
        }
        dnsSd = DnsSd::createAvahi();
    }
    QString skipReason() const { return m_skip; }
    bool dnsSdRuns()
    {
        return waitUntil([&] { return dnsSd->state() == DnsSd::State::Running; }, 10);
    }

    const QString me;
    PrivateHome home;
    PrivateBus bus{PrivateBus::Kind::System};
    std::unique_ptr<AvahiDaemon> daemon;
    std::unique_ptr<DnsSd> dnsSd;

private:
    std::unique_ptr<ScopedEnv> m_systemBus;
    QString m_skip;
};

// ---- Outside: the two namespaces and the two peers.

class Namespaces {
public:
    Namespaces()
    {
        const QString tag = QString::number(::getpid());
        m_names[0] = QStringLiteral("velmor-lu-a-") + tag;
        m_names[1] = QStringLiteral("velmor-lu-b-") + tag;
        if (::geteuid() != 0) {
            m_skip = QStringLiteral("network namespaces with their own avahi-daemon need root");
            return;
        }
        for (const char* tool : {"ip", "avahi-daemon", "dbus-daemon", "unshare"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                m_skip = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
                return;
            }
        }
        QString output;
        const bool made = run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), m_names[0]}, &output) &&
                          run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), m_names[1]}, &output) &&
                          run(QStringLiteral("ip"),
                              {QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("vlu-a"), QStringLiteral("netns"), m_names[0],
                               QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
                               QStringLiteral("vlu-b"), QStringLiteral("netns"), m_names[1]},
                              &output);
        if (!made) {
            m_skip = QStringLiteral("no network namespaces with a veth pair can be made here: ") + output.trimmed();
            return;
        }
        for (int i = 0; i < 2; ++i) {
            const QString device = i == 0 ? QStringLiteral("vlu-a") : QStringLiteral("vlu-b");
            const QString address = i == 0 ? QStringLiteral("10.231.0.1/24") : QStringLiteral("10.231.0.2/24");
            inside(i, {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
            inside(i, {QStringLiteral("ip"), QStringLiteral("address"), QStringLiteral("add"), address, QStringLiteral("dev"), device});
            inside(i, {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), device, QStringLiteral("multicast"),
                       QStringLiteral("on"), QStringLiteral("up")});
        }
    }
    ~Namespaces()
    {
        for (const QString& name : m_names)
            run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("delete"), name});
    }
    QString skipReason() const { return m_skip; }
    const QString& name(int i) const { return m_names[i]; }

private:
    void inside(int i, const QStringList& command)
    {
        run(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), m_names[i]} + command);
    }
    QString m_names[2];
    QString m_skip;
};

// Runs this program's tests of `filter` as peer "a" and peer "b", each in its namespace,
// with a folder both see; skips when the namespaces cannot be made or a peer cannot set
// up, and fails with a peer's output when it fails.
inline void runPeers(const QString& filter, int timeoutMilliseconds = 110000)
{
    Namespaces namespaces;
    if (!namespaces.skipReason().isEmpty())
        GTEST_SKIP() << namespaces.skipReason().toStdString();
    QTemporaryDir shared;
    QProcess peers[2];
    for (int i = 0; i < 2; ++i) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kPeerVariable), i == 0 ? QStringLiteral("a") : QStringLiteral("b"));
        environment.insert(QString::fromLatin1(kSharedFolderVariable), shared.path());
        peers[i].setProcessEnvironment(environment);
        peers[i].setProcessChannelMode(QProcess::MergedChannels);
        // "ip netns exec" gives the peer its own mounts; unshare -u its own host name.
        peers[i].start(QStringLiteral("ip"),
                       {QStringLiteral("netns"), QStringLiteral("exec"), namespaces.name(i), QStringLiteral("unshare"),
                        QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                        QStringLiteral("--"), QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + filter});
    }
    QString outputs[2];
    bool passed[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        const bool finished = peers[i].waitForFinished(timeoutMilliseconds);
        if (!finished)
            peers[i].kill();
        outputs[i] = QString::fromLocal8Bit(peers[i].readAll());
        passed[i] = finished && peers[i].exitStatus() == QProcess::NormalExit && peers[i].exitCode() == 0;
    }
    for (const QString& output : outputs) {
        if (const qsizetype at = output.indexOf(QLatin1String(kSkipMarker)); at >= 0)
            GTEST_SKIP() << output.mid(at + qstrlen(kSkipMarker)).section(u'\n', 0, 0).toStdString();
    }
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(passed[i]) << outputs[i].toStdString();
}

} // namespace velmor::test::peers
