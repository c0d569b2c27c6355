// Two instances find each other over a real Avahi: each one in a network namespace of
// its own (joined to the other by a veth pair) with its own host name, system bus and
// avahi-daemon. Each publishes, finds the other, reads its record, fetches its picture,
// sees its record change, and survives its own daemon stopping and starting again; the
// real client tool avahi-browse sees the record we composed.

#include "localusers/BJClient.h"
#include "localusers/BJHash.h"

#include "system/dns_sd.h"

#include "daemon_process.h"
#include "private_bus.h"
#include "qt_printers.h"
#include "test_environment.h"
#include "wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/mount.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using velmor::test::startDaemon;
using velmor::test::stopDaemon;
using velmor::test::waitUntil;

namespace {

constexpr char kPeerVariable[] = "VELMOR_LOCALUSERS_PEER"; // "a" or "b" inside a namespace
constexpr double kNetworkSeconds = 30.0;

QString peerName(const QString& peer) { return u"Peer "_s + peer.toUpper(); }
QByteArray pictureOf(const QString& peer) { return QByteArray(3000, peer.at(0).toLatin1()) + peer.toUtf8(); }
QString hostOf(const QString& peer) { return u"velmor-lu-"_s + peer; }

bool run(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ok = process.waitForFinished(15000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return ok;
}

// ---- Inside a namespace: one peer.

class AvahiDaemon {
public:
    explicit AvahiDaemon(const QString& busAddress, const QString& interface, const QString& folder)
        : m_config(folder + u"/avahi-daemon.conf"_s)
    {
        QFile file(m_config);
        file.open(QIODevice::WriteOnly);
        file.write(u"[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=%1\nenable-dbus=yes\n"
                   "[wide-area]\nenable-wide-area=no\n[publish]\npublish-workstation=no\npublish-hinfo=no\n"_s.arg(interface)
                       .toUtf8());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, busAddress);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~AvahiDaemon() { stop(); }

    bool start()
    {
        m_log.clear();
        if (!startDaemon(m_process, u"avahi-daemon"_s, {u"--no-drop-root"_s, u"--no-chroot"_s, u"--no-rlimits"_s, u"-f"_s, m_config}, &m_log))
            return false;
        return waitUntil([this] {
            m_log += QString::fromLocal8Bit(m_process.readAll());
            return m_log.contains(u"Server startup complete"_s) || m_process.state() == QProcess::NotRunning;
        }, 20) && m_process.state() == QProcess::Running;
    }
    void stop() { stopDaemon(m_process); }
    QString log() { return m_log + QString::fromLocal8Bit(m_process.readAll()); }

private:
    QString m_config;
    QProcess m_process;
    QString m_log;
};

struct Peer : BJClientDelegate {
    void didReceiveInfo(BJClient& client, const std::optional<BJUserInfo>& received, const QString& identity) override
    {
        if (identity == client.uniqueClientID())
            return;
        if (!received || !received->texts.contains(u"name"_s)) {
            ++vanished;
            info.reset();
            return;
        }
        info = received;
        otherIdentity = identity;
    }
    std::optional<QByteArray> dataNeededForHash(BJClient&, const BJHash& hash) override
    {
        ++served;
        return hash.fullHash() == BJHash::fullHashOfData(picture) ? std::optional(picture) : std::nullopt;
    }
    QString text(const QString& key) const
    {
        return info ? info->texts.value(key).stringValue().value_or(QString()) : QString();
    }

    QByteArray picture;
    std::optional<BJUserInfo> info;
    QString otherIdentity;
    int vanished = 0;
    int served = 0;
};

struct Fetched : BJHashedDataDelegate {
    void didObtainHashedData(BJHashedData&) override { done = true; }
    void failedObtainHashedData(BJHashedData&, const velmor::Error& error) override
    {
        done = true;
        failure = error.description();
    }
    bool done = false;
    QString failure;
};

// What a peer prints when its surroundings cannot be set up: the whole test is skipped.
constexpr char kSkipMarker[] = "VELMOR-PEER-SKIP: ";

#define SKIP_PEER_UNLESS(condition, reason)                                                   \
    if (!(condition)) {                                                                       \
        std::printf("%s%s\n", kSkipMarker, QString(reason).toLocal8Bit().constData());       \
        std::fflush(stdout);                                                                  \
        GTEST_SKIP();                                                                         \
    }

void runPeer(const QString& me, const QString& other, const QString& interface)
{
    // A host name of its own, and a private /run/avahi-daemon (the namespace has its own mounts).
    const QByteArray host = hostOf(me).toUtf8();
    SKIP_PEER_UNLESS(::sethostname(host.constData(), static_cast<size_t>(host.size())) == 0, u"no host name of its own"_s);
    QDir().mkpath(u"/run/avahi-daemon"_s);
    SKIP_PEER_UNLESS(::mount("tmpfs", "/run/avahi-daemon", "tmpfs", 0, "mode=0755") == 0,
                     u"no private /run/avahi-daemon can be mounted"_s);

    velmor::test::PrivateHome home;
    velmor::test::PrivateBus bus(velmor::test::PrivateBus::Kind::System);
    SKIP_PEER_UNLESS(bus.isRunning(), u"no private system bus: "_s + bus.failure());
    const velmor::test::ScopedEnv systemBus("DBUS_SYSTEM_BUS_ADDRESS", bus.address().toUtf8());
    AvahiDaemon daemon(bus.address(), interface, home.path());
    SKIP_PEER_UNLESS(daemon.start(), u"avahi-daemon does not start: "_s + daemon.log().trimmed());

    const auto dnsSd = velmor::DnsSd::createAvahi();
    ASSERT_TRUE(waitUntil([&] { return dnsSd->state() == velmor::DnsSd::State::Running; }, 10)) << dnsSd->lastError().toStdString();

    Peer peer;
    peer.picture = pictureOf(me);
    BJHash hash;
    hash.initWithData(peer.picture, std::nullopt);
    BJClient client(*dnsSd);
    ASSERT_TRUE(client.initWithClientType(BJClient::kServiceType, false, velmor::Dictionary{{u"name"_s, peerName(me)}},
                                          {{u"hash_pic"_s, hash}}));
    client.setDelegate(&peer);
    ASSERT_NE(client.server(), nullptr);
    EXPECT_EQ(client.uniqueClientID().section(u'@', 1), hostOf(me) + u"/1"_s);

    // The other one's record.
    ASSERT_TRUE(waitUntil([&] { return peer.text(u"name"_s) == peerName(other); }, kNetworkSeconds)) << "the other peer was not found";
    EXPECT_EQ(peer.otherIdentity.section(u'@', 1), hostOf(other) + u"/1"_s);
    EXPECT_EQ(peer.text(u"id"_s), peer.otherIdentity);
    EXPECT_EQ(peer.text(u"txtvers"_s), u"1"_s);
    EXPECT_EQ(peer.text(u"statenum"_s).toULongLong() % 10000, 0u);
    ASSERT_TRUE(peer.info->hashed.contains(u"hash_pic"_s));

    // Its picture, fetched from its listener through the resolved address.
    const std::shared_ptr<BJHashedData> picture = peer.info->hashed.at(u"hash_pic"_s);
    EXPECT_EQ(picture->fullHash(), BJHash::fullHashOfData(pictureOf(other)));
    Fetched fetched;
    picture->setDelegate(&fetched);
    picture->obtainData();
    ASSERT_TRUE(waitUntil([&] { return fetched.done; }, kNetworkSeconds));
    EXPECT_EQ(fetched.failure, QString());
    EXPECT_EQ(picture->data(), pictureOf(other));

    // The real client tool sees our record as we composed it.
    QString browsed;
    const QString avahiBrowse = QStandardPaths::findExecutable(u"avahi-browse"_s);
    if (avahiBrowse.isEmpty()) {
        ADD_FAILURE() << "avahi-browse is not installed (avahi-utils)";
    } else {
        EXPECT_TRUE(run(avahiBrowse, {u"-rpt"_s, u"_velmor_2._tcp"_s}, &browsed)) << browsed.toStdString();
        const QString ownLine = browsed.split(u'\n').filter(u"=;"_s).filter(client.uniqueClientID()).value(0);
        EXPECT_TRUE(ownLine.contains(u"\"name=%1\""_s.arg(peerName(me)))) << browsed.toStdString();
        EXPECT_TRUE(ownLine.contains(u"\"hash_pic=%1\""_s.arg(hash.fullHash()))) << browsed.toStdString();
        EXPECT_TRUE(ownLine.contains(u"\"txtvers=1\""_s)) << browsed.toStdString();
        EXPECT_TRUE(ownLine.contains(u";%1;"_s.arg(client.server()->port()))) << browsed.toStdString();
    }

    // A name that is taken is published under the next one, as Avahi names them.
    QString first;
    QString second;
    const QString twin = u"twin-"_s + me;
    const auto one = dnsSd->publish(twin, u"_velmor_test._tcp"_s, {}, 9, {}, {[&](const QString& n) { first = n; }, {}});
    const auto two = dnsSd->publish(twin, u"_velmor_test._tcp"_s, {}, 10, {}, {[&](const QString& n) { second = n; }, {}});
    ASSERT_TRUE(waitUntil([&] { return !first.isEmpty() && !second.isEmpty(); }, 10));
    EXPECT_EQ(first, twin);
    EXPECT_EQ(second, twin + u" #2"_s);
    EXPECT_EQ(two->name(), twin + u" #2"_s);

    // A call-state announcement reaches the other side as a change of the record.
    BJCallState ringing;
    ringing.serviceNumber = u"0001"_s;
    ringing.state = u"ringing"_s;
    ringing.name = u"Zed"_s;
    client.setCallState(ringing);
    ASSERT_TRUE(waitUntil([&] { return peer.text(u"conn0001_state"_s) == u"ringing"_s; }, kNetworkSeconds))
        << "the other peer's change was not seen";
    EXPECT_EQ(peer.text(u"conn0001_name"_s), u"Zed"_s);
    EXPECT_GE(peer.text(u"statenum"_s).toULongLong() % 10000, 1u);

    // Our daemon goes away: the other one is gone for us; it comes back: found again.
    daemon.stop();
    ASSERT_TRUE(waitUntil([&] { return dnsSd->state() == velmor::DnsSd::State::Connecting; }, 10));
    EXPECT_TRUE(waitUntil([&] { return peer.vanished > 0 && !peer.info; }, 10));
    ASSERT_TRUE(daemon.start()) << daemon.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return dnsSd->state() == velmor::DnsSd::State::Running; }, 10));
    ASSERT_TRUE(waitUntil([&] { return peer.text(u"name"_s) == peerName(other); }, kNetworkSeconds))
        << "the other peer was not found again";

    // Done: say so, and stay until the other one has said so too, and a moment longer
    // so that it sees ours before this daemon goes.
    BJCallState done;
    done.serviceNumber = u"0009"_s;
    done.state = u"connected"_s;
    client.setCallState(done);
    EXPECT_TRUE(waitUntil([&] { return peer.text(u"conn0009_state"_s) == u"connected"_s; }, kNetworkSeconds));
    waitUntil([] { return false; }, 3);
}

// ---- Outside: the two namespaces and the two peers.

class Namespaces {
public:
    Namespaces()
    {
        const QString tag = QString::number(::getpid());
        m_names[0] = u"velmor-lu-a-"_s + tag;
        m_names[1] = u"velmor-lu-b-"_s + tag;
        if (::geteuid() != 0) {
            m_skip = u"network namespaces with their own avahi-daemon need root"_s;
            return;
        }
        for (const char* tool : {"ip", "avahi-daemon", "dbus-daemon", "unshare"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                m_skip = u"%1 is not installed"_s.arg(QString::fromLatin1(tool));
                return;
            }
        }
        QString output;
        const bool made = run(u"ip"_s, {u"netns"_s, u"add"_s, m_names[0]}, &output)
            && run(u"ip"_s, {u"netns"_s, u"add"_s, m_names[1]}, &output)
            && run(u"ip"_s, {u"link"_s, u"add"_s, u"vlu-a"_s, u"netns"_s, m_names[0], u"type"_s, u"veth"_s, u"peer"_s,
                             u"name"_s, u"vlu-b"_s, u"netns"_s, m_names[1]},
                   &output);
        if (!made) {
            m_skip = u"no network namespaces with a veth pair can be made here: "_s + output.trimmed();
            return;
        }
        for (int i = 0; i < 2; ++i) {
            const QString device = i == 0 ? u"vlu-a"_s : u"vlu-b"_s;
            const QString address = i == 0 ? u"10.231.0.1/24"_s : u"10.231.0.2/24"_s;
            inside(i, {u"ip"_s, u"link"_s, u"set"_s, u"lo"_s, u"up"_s});
            inside(i, {u"ip"_s, u"address"_s, u"add"_s, address, u"dev"_s, device});
            inside(i, {u"ip"_s, u"link"_s, u"set"_s, device, u"multicast"_s, u"on"_s, u"up"_s});
        }
    }
    ~Namespaces()
    {
        for (const QString& name : m_names)
            run(u"ip"_s, {u"netns"_s, u"delete"_s, name});
    }
    QString skipReason() const { return m_skip; }
    const QString& name(int i) const { return m_names[i]; }

private:
    void inside(int i, const QStringList& command)
    {
        run(u"ip"_s, QStringList{u"netns"_s, u"exec"_s, m_names[i]} + command);
    }
    QString m_names[2];
    QString m_skip;
};

TEST(TwoPeersTest, PublishFindReadFetchFollowAndSurviveTheDaemon)
{
    if (const QByteArray me = qgetenv(kPeerVariable); !me.isEmpty()) {
        const QString peer = QString::fromLatin1(me);
        runPeer(peer, peer == u"a"_s ? u"b"_s : u"a"_s, u"vlu-"_s + peer);
        return;
    }
    Namespaces namespaces;
    if (!namespaces.skipReason().isEmpty())
        GTEST_SKIP() << namespaces.skipReason().toStdString();

    QProcess peers[2];
    for (int i = 0; i < 2; ++i) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kPeerVariable), i == 0 ? u"a"_s : u"b"_s);
        peers[i].setProcessEnvironment(environment);
        peers[i].setProcessChannelMode(QProcess::MergedChannels);
        // "ip netns exec" gives the peer its own mounts; unshare -u its own host name.
        peers[i].start(u"ip"_s, {u"netns"_s, u"exec"_s, namespaces.name(i), u"unshare"_s, u"-u"_s, u"-m"_s,
                                 u"--propagation"_s, u"private"_s, u"--"_s, QCoreApplication::applicationFilePath(),
                                 u"--gtest_filter=TwoPeersTest.*"_s});
    }
    QString outputs[2];
    bool passed[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        const bool finished = peers[i].waitForFinished(110000);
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

} // namespace
