/*
 * Environment changes are tied to object lifetimes: ScopedEnv saves a variable before changing it,
 * and PrivateHome holds one for each folder it creates.
 */
#include "test_environment.h"

#include <QDir>
#include <QFile>

namespace velmor::test {

PrivateHome::PrivateHome()
{
    const QList<QPair<const char*, QString>> vars = {
        {"HOME", path()},
        {"XDG_CONFIG_HOME", configHome()},
        {"XDG_DATA_HOME", dataHome()},
        {"XDG_STATE_HOME", stateHome()},
        {"XDG_CACHE_HOME", cacheHome()},
        {"XDG_RUNTIME_DIR", runtimeDir()},
    };
    for (const auto& [name, value] : vars) {
        QDir().mkpath(value);
        // Built in place, since ScopedEnv can be neither copied nor moved.
        m_variables.emplace_back(name, QFile::encodeName(value));
    }
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The old state is read before the body overwrites it. m_wasSet tells an empty variable from an
// unset one; only the pointer to the name is kept.
ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : m_name(name),
      m_old(qgetenv(name)),
      m_wasSet(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value);
}

ScopedEnv::ScopedEnv(const char* name, std::nullptr_t)
    : m_name(name),
      m_old(qgetenv(name)),
      m_wasSet(qEnvironmentVariableIsSet(name))
{
    qunsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (m_wasSet)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

QString sourceDir()
{
    return QStringLiteral(VELMOR_SOURCE_DIR);
}
QString buildDir()
{
    return QStringLiteral(VELMOR_BUILD_DIR);
}

} // namespace velmor::test
