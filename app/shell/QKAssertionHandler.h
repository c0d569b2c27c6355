#pragma once

// The main thread's assertion handler: a failed assertion is logged as one line
// ("Assertion fired: ..."), shown in a critical alert when the setting
// `ShowAssertionDialog` is on, and the asserting code goes on. Other threads keep the
// default handler, which raises.

#include "core/alerts.h"

#include "core/assertion_handler.h"

#include <QString>

#include <memory>

class QKAssertionHandler final : public velmor::AssertionHandler {
public:
    // `alerts` shows the optional panel; without it there is none.
    explicit QKAssertionHandler(std::shared_ptr<velmor::Alerts> alerts = nullptr);

    void handleFailureInMethod(const QString& method, const velmor::Object* object, bool isClass, const QString& file, int line,
                               const QString& description) override;
    void handleFailureInFunction(const QString& function, const QString& file, int line, const QString& description) override;

    // The part of a source path below the product's source folders: "..." and the path from
    // the last "velmor" or "velmorPlugins" component on, whichever comes later; the path
    // unchanged when it has neither.
    static QString cleanPath(const QString& path);

private:
    void report(const QString& description, const QString& placeLine, const QString& file, int line, const QString& buttonTitle);

    std::shared_ptr<velmor::Alerts> m_alerts;
};
