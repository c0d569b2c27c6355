#pragma once

#include "ui/export.h"

#include <QList>
#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace velmor {

// An object that code expects in an interface file: its object name and the class it must
// be (or derive from).
struct Outlet {
    QString name;
    const QMetaObject* type = &QObject::staticMetaObject;
};

template <class T>
Outlet outlet(const QString& name)
{
    return Outlet{name, &T::staticMetaObject};
}

// Interface files: Qt Designer .ui files read at run time with QUiLoader.
class VELMOR_UI_EXPORT InterfaceFile {
public:
    // Builds the widget tree of the file at `path`. Every outlet must be in the tree (the
    // root included) under its name and of its class; otherwise, and when the file cannot
    // be read, the result is null and `error`, when given, says why. Main thread only.
    static std::unique_ptr<QWidget> load(const QString& path, const QList<Outlet>& outlets = {}, QString* error = nullptr,
                                         QWidget* parent = nullptr);

    // Makes a widget class of the program known to the loader by the class name that
    // interface files give it (a <customwidget> of the file). The factory makes one widget
    // with the given parent. A name is registered once: a second registration is refused
    // (false). Called when a library that holds such classes is loaded.
    using WidgetFactory = std::function<QWidget*(QWidget* parent)>;
    static bool registerWidgetClass(const QString& className, WidgetFactory factory);

    // The object named `name` of class T in the tree of `root`, `root` included; null
    // when there is none.
    template <class T>
    static T* find(QWidget* root, const QString& name)
    {
        if (!root)
            return nullptr;
        if (root->objectName() == name)
            if (T* self = qobject_cast<T*>(root))
                return self;
        return root->findChild<T*>(name);
    }
};

} // namespace velmor
