#pragma once

// The Local Users service on a DNS-SD whose network the test plays: the own card and
// the own lines are the test's, colleagues appear, change and vanish as the test says,
// and the published record can be read back as texts.

#include "fake_dns_sd.h"

#include "localusers/BonjourServer.h"

#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKVelmorPlugin.h"

#include "core/notification_center.h"
#include "core/scheduler.h"
#include "core/user_defaults.h"

#include "recording_alerts.h"
#include "test_environment.h"
#include "fresh_defaults.h"

#include <QImage>

#include <gtest/gtest.h>

namespace velmor::test {

// A plug-in known by its identifier alone.
class NamedPlugin final : public QKVelmorPlugin {
public:
    explicit NamedPlugin(QString identifier)
        : m_identifier(std::move(identifier))
    {}
    std::optional<QString> pluginIdentifier() const override { return m_identifier; }

private:
    QString m_identifier;
};

// An own line as the service reads it.
class OwnLine final : public QKTelephonyConnection {
public:
    OwnLine(QString connectionID, QString number, QString international, bool isDefault, std::shared_ptr<QKVelmorPlugin> plugin)
        : id(std::move(connectionID)),
          line(std::move(number)),
          own(std::move(international)),
          isDefaultLine(isDefault),
          m_plugin(std::move(plugin))
    {}
    std::optional<QString> connectionID() const override { return id; }
    QString connectionNumber() override { return line; }
    QString internationalNumber() const override { return own; }
    bool isDefault() override { return isDefaultLine; }
    std::optional<QString> serviceID() const override { return service; }
    std::shared_ptr<QKVelmorPlugin> plugin() const override { return m_plugin; }
    bool canDivertCall(const QString& number, const std::optional<QString>& serviceID) override
    {
        asked.append(number + u'|' + serviceID.value_or(QString()));
        return divertible;
    }

    QString id;
    QString line;
    QString own;
    bool isDefaultLine = false;
    std::optional<QString> service;
    bool divertible = false;
    QStringList asked; // "number|service" of every canDivertCall

private:
    std::shared_ptr<QKVelmorPlugin> m_plugin;
};

class LocalUsersServiceFixture : public testing::Test {
protected:
    LocalUsersServiceFixture()
    {
        useFreshStandardDefaults(QStringLiteral("LocalUsersServiceTest"));
        BJClient::resetCountersForTesting();
        ownCard = std::make_shared<Contact>();
        ownCard->initWithName(QStringLiteral("Ann Example"), std::nullopt, std::nullopt, QStringLiteral("me"), ContactSourceAddressBook,
                              nullptr);
        server = std::make_shared<BonjourServer>();
        server->initWithEnvironment(environment());
        changes = NotificationCenter::defaultCenter().addObserver(kBonjourContactsDidChangeNotification, nullptr,
                                                                  [this](const Notification&) { ++changeCount; });
    }
    ~LocalUsersServiceFixture() override { BJClient::resetCountersForTesting(); }

    BonjourServerEnvironment environment()
    {
        BonjourServerEnvironment environment;
        environment.dnsSd = &dnsSd;
        environment.scheduler = &scheduler;
        environment.ownCard = [this] { return ownCard; };
        environment.connections = [this] { return connections; };
        environment.alerts = alerts;
        environment.pictureCacheFolder = home.path() + QStringLiteral("/cache/pictures");
        return environment;
    }

    // A picture of the given size, not of one colour (so that its PNG form is not tiny).
    static QImage picture(int width, int height, QColor colour = QColor(0x40, 0x80, 0xc0))
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        for (int y = 0; y < height; ++y)
            image.setPixel(y % width, y, qRgb((y * 37) % 256, (y * 91) % 256, (y * 53) % 256)); // PNG must not shrink it to nothing
        return image;
    }

    // The published record as texts.
    Dictionary published() const { return dnsSd.publishedTexts(); }

    // The network's side: a colleague appears with its record, changes it, goes away.
    void appear(const QString& identity, const QList<QByteArray>& txt, quint16 port = 4711)
    {
        dnsSd.find(identity);
        dnsSd.answer(identity, txt, port);
    }
    void change(const QString& identity, const QList<QByteArray>& txt) { dnsSd.resolving(identity)->callbacks.txtChanged(txt); }
    void vanish(const QString& identity) { dnsSd.remove(identity); }

    std::shared_ptr<Contact> colleague(const QString& identity) { return server->contacts().value(identity); }

    PrivateHome home;
    ScopedEnv user{"USER", "ann"};
    FakeDnsSd dnsSd;
    ManualScheduler scheduler;
    std::shared_ptr<Contact> ownCard;
    QList<std::shared_ptr<QKTelephonyConnection>> connections;
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    std::shared_ptr<BonjourServer> server;
    int changeCount = 0;
    ObserverToken changes;
};

} // namespace velmor::test
