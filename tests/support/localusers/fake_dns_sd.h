/*
 * Callers own the handles they get from browse, resolve and publish, while the fake keeps plain
 * pointers to them so that a test can reach the stored callbacks and the record. A test first lets
 * the code under test start a browse, then reports services with find, and answers the resolve
 * that this leads to with answer. Callbacks run synchronously inside those calls, so no event loop
 * turn is needed between a report and its effect.
 */
#pragma once

// A DnsSd whose network the test plays: it records browses, resolves and publications,
// and the test answers them through the callbacks it keeps.

#include "system/dns_sd.h"

#include "core/value.h"

#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class FakeDnsSd : public velmor::DnsSd {
public:
    struct Browse : velmor::DnsSdHandle {
        BrowseCallbacks callbacks;
    };
    struct Resolve : velmor::DnsSdHandle {
        explicit Resolve(FakeDnsSd& owner)
            : owner(owner)
        {}
        // Dropping the handle is how a caller cancels, so resolving() no longer finds it. This
        // reaches into the owner, so the fake must outlive its resolve handles.
        ~Resolve() override { std::erase(owner.resolves, this); }
        FakeDnsSd& owner;
        velmor::DnsSdServiceName service;
        ResolveCallbacks callbacks;
    };
    struct Registration : velmor::DnsSdRegistration {
        explicit Registration(FakeDnsSd& owner)
            : owner(owner)
        {}
        // What is published ends with the handle: no record is read back after it.
        ~Registration() override
        {
            // A newer publication may already have taken the slot: when a caller assigns a second
            // publish over the first handle, the new one exists before the old one dies, and must
            // stay registered.
            if (owner.registration == this)
                owner.registration = nullptr;
        }
        FakeDnsSd& owner;
        bool setTxtRecord(const QList<QByteArray>& entries) override
        {
            txt = entries;
            return true;
        }
        QString name() const override { return published; }
        QString published;
        QList<QByteArray> txt;
    };

    State state() const override { return currentState; }
    QString lastError() const override { return currentState == State::Running ? QString() : QStringLiteral("Daemon not running"); }
    QString hostName() const override { return announcedHost; }

    // The type and domain asked for are ignored, and a later browse takes over from an earlier one
    // as the target of find and remove.
    std::unique_ptr<velmor::DnsSdHandle> browse(const QString&, const QString&, BrowseCallbacks callbacks) override
    {
        auto handle = std::make_unique<Browse>();
        handle->callbacks = std::move(callbacks);
        browser = handle.get();
        return handle;
    }
    std::unique_ptr<velmor::DnsSdHandle> resolve(const velmor::DnsSdServiceName& service, ResolveCallbacks callbacks) override
    {
        auto handle = std::make_unique<Resolve>(*this);
        handle->service = service;
        handle->callbacks = std::move(callbacks);
        resolves.push_back(handle.get());
        ++resolveCount;
        return handle;
    }
    // The publish callbacks are dropped unused, so neither success nor a name conflict is reported
    // through them.
    std::unique_ptr<velmor::DnsSdRegistration> publish(const QString& name, const QString&, const QString&, quint16,
                                                       const QList<QByteArray>& txt, PublishCallbacks) override
    {
        auto handle = std::make_unique<Registration>(*this);
        handle->published = name;
        handle->txt = txt;
        registration = handle.get();
        return handle;
    }

    // The network's side.
    // On one interface (-1: as Avahi reports a service of the own machine's single one).
    void find(const QString& name, int interfaceIndex = -1)
    {
        // Needs a browse to have been started, as browser is null until then.
        browser->callbacks.found({name, QStringLiteral("_velmor_2._tcp"), QStringLiteral("local"), interfaceIndex});
    }
    void remove(const QString& name, int interfaceIndex = -1)
    {
        browser->callbacks.removed({name, QStringLiteral("_velmor_2._tcp"), QStringLiteral("local"), interfaceIndex});
    }
    Resolve* resolving(const QString& name)
    {
        // Goes by name alone, in order of creation: with the same name pending on two interfaces,
        // the older resolve is returned.
        for (Resolve* r : resolves) {
            if (r->service.name == name)
                return r;
        }
        return nullptr;
    }
    void answer(const QString& name, const QList<QByteArray>& txt, quint16 port = 4711)
    {
        velmor::DnsSdResolvedService result;
        // Taken from the pending resolve, so the interface index matches the one asked for. A
        // resolve for this name must be open.
        result.service = resolving(name)->service;
        result.address = QHostAddress::LocalHost;
        result.port = port;
        result.txt = txt;
        resolving(name)->callbacks.resolved(result);
    }

    // The published record as texts; empty while nothing is published.
    velmor::Dictionary publishedTexts() const
    {
        velmor::Dictionary texts;
        if (!registration)
            return texts;
        // Splits at the first equals sign only: "a=b=c" gives key "a" and value "b=c".
        for (const QByteArray& entry : registration->txt)
            texts.insert(QString::fromUtf8(entry.left(entry.indexOf('='))), QString::fromUtf8(entry.mid(entry.indexOf('=') + 1)));
        return texts;
    }

    // Setting this changes what state() and lastError() answer, but calls nobody back.
    State currentState = State::Running;
    QString announcedHost; // empty: not known
    Browse* browser = nullptr;
    std::vector<Resolve*> resolves;
    // Never goes down when handles end, so it also reveals repeated resolves.
    int resolveCount = 0;
    Registration* registration = nullptr;
};
