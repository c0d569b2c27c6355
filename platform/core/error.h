#pragma once

#include "core/export.h"
#include "core/object.h"
#include "core/value.h"

#include <QString>

#include <cstdint>

namespace velmor {

// An error record: a domain that says which part of the system reports it, a code within
// that domain, and user information; the text for the user lies under
// Error::LocalizedDescriptionKey. Immutable; shared as std::shared_ptr<const Error>.
class VELMOR_CORE_EXPORT Error : public Object {
public:
    static inline const QString LocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");

    Error(QString domain, std::int64_t code, Dictionary userInfo = {});

    const QString& domain() const { return m_domain; }
    std::int64_t code() const { return m_code; }
    const Dictionary& userInfo() const { return m_userInfo; }

    // The text under LocalizedDescriptionKey; without one, a generic text naming the
    // domain and the code.
    QString localizedDescription() const;

    // "Error Domain=<domain> Code=<code> "<localized description>" UserInfo={key=value, ...}",
    // on one line.
    QString description() const override;

private:
    QString m_domain;
    std::int64_t m_code;
    Dictionary m_userInfo;
};

} // namespace velmor
