#include "ui/interface_file.h"

#include <QFile>
#include <QUiLoader>

namespace velmor {

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

std::unique_ptr<QWidget> InterfaceFile::load(const QString& path, const QList<Outlet>& outlets, QString* error,
                                             QWidget* parent)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
        return nullptr;
    }
    QUiLoader loader;
    std::unique_ptr<QWidget> root(loader.load(&file, parent));
    if (!root) {
        setError(error, QStringLiteral("cannot load %1: %2").arg(path, loader.errorString()));
        return nullptr;
    }
    for (const Outlet& expected : outlets) {
        QObject* object = find<QObject>(root.get(), expected.name);
        if (!object) {
            setError(error, QStringLiteral("%1 has no object named %2").arg(path, expected.name));
            return nullptr;
        }
        if (!object->metaObject()->inherits(expected.type)) {
            setError(error, QStringLiteral("%1: %2 is a %3, not a %4")
                                .arg(path, expected.name, QString::fromLatin1(object->metaObject()->className()),
                                     QString::fromLatin1(expected.type->className())));
            return nullptr;
        }
    }
    return root;
}

} // namespace velmor
