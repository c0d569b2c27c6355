#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <list>

namespace velmor::test {

// Sets one environment variable for a scope and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ScopedEnv(const char* name, std::nullptr_t); // unsets it
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    QByteArray m_old;
    bool m_wasSet;
};

// Points HOME and the XDG base folders at a fresh temporary folder for its lifetime and
// puts the previous values back afterwards.
class PrivateHome {
public:
    PrivateHome();
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString configHome() const { return path() + QStringLiteral("/.config"); }
    QString dataHome() const { return path() + QStringLiteral("/.local/share"); }
    QString stateHome() const { return path() + QStringLiteral("/.local/state"); }
    QString cacheHome() const { return path() + QStringLiteral("/.cache"); }
    QString runtimeDir() const { return path() + QStringLiteral("/run"); }

private:
    QTemporaryDir m_dir;
    std::list<ScopedEnv> m_variables; // restored before the folder goes
};

// The source tree and the build tree, as CTest passes them.
QString sourceDir();
QString buildDir();

} // namespace velmor::test
