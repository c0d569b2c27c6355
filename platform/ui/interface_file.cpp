/*
 * Builds widget trees from .ui files and checks them against what the calling code expects. load()
 * reads the file into memory, lets Loader create the widgets, then looks up each outlet by name
 * and class; the first mismatch discards the tree. Loader asks the factories added by
 * registerWidgetClass() before Qt's own classes, through one table guarded by a mutex.
 */
#include "ui/interface_file.h"

#include "core/regular_file.h"

#include <QBuffer>
#include <QHash>
#include <QUiLoader>

#include <mutex>

namespace velmor {

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

struct WidgetClasses {
    std::mutex mutex;
    QHash<QString, InterfaceFile::WidgetFactory> factories;
};

// Built on first use, so a library may register its classes while static objects are still being
// initialised.
WidgetClasses& widgetClasses()
{
    static WidgetClasses classes;
    return classes;
}

// The standard loader, which also makes the program's own registered widget classes.
class Loader final : public QUiLoader {
public:
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override
    {
        // Copied under the lock but called after it is released: a factory may load another
        // interface file or register a class, which takes the same mutex.
        InterfaceFile::WidgetFactory factory;
        {
            WidgetClasses& classes = widgetClasses();
            const std::lock_guard lock(classes.mutex);
            factory = classes.factories.value(className);
        }
        if (!factory)
            return QUiLoader::createWidget(className, parent, name);
        // The factory is given no name, so it is set here; find() depends on it to locate outlets.
        QWidget* widget = factory(parent);
        if (widget)
            widget->setObjectName(name);
        return widget;
    }
};

} // namespace

bool InterfaceFile::registerWidgetClass(const QString& className, WidgetFactory factory)
{
    WidgetClasses& classes = widgetClasses();
    const std::lock_guard lock(classes.mutex);
    if (!factory || classes.factories.contains(className))
        return false;
    classes.factories.insert(className, std::move(factory));
    return true;
}

std::unique_ptr<QWidget> InterfaceFile::load(const QString& path, const QList<Outlet>& outlets, QString* error, QWidget* parent)
{
    // A plug-in's interface file lies in a folder of others: only a regular file is read,
    // never blocking on what stands in its place.
    const RegularFileRead read = readRegularFile(path, SymbolicLinks::Follow);
    if (read.status != RegularFileRead::Status::Opened) {
        setError(error, QStringLiteral("cannot open %1: %2").arg(path, read.reason));
        return nullptr;
    }
    QBuffer file;
    file.setData(read.contents);
    file.open(QIODevice::ReadOnly);
    Loader loader;
    // Owns the tree even when a parent is given, so the early returns below delete it and thereby
    // detach it from that parent.
    std::unique_ptr<QWidget> root(loader.load(&file, parent));
    if (!root) {
        setError(error, QStringLiteral("cannot load %1: %2").arg(path, loader.errorString()));
        return nullptr;
    }
    for (const Outlet& expected : outlets) {
        // Searched as a plain QObject so that a missing name and a wrong class give different
        // errors.
        QObject* object = find<QObject>(root.get(), expected.name);
        if (!object) {
            setError(error, QStringLiteral("%1 has no object named %2").arg(path, expected.name));
            return nullptr;
        }
        // Derived classes pass: an outlet of type QAbstractButton accepts a QPushButton but
        // refuses a QLabel.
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
