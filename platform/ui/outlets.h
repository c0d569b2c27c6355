#pragma once

#include "ui/export.h"
#include "ui/interface_file.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

namespace velmor {

class OutletOwner;

// The part of an outlet that does not depend on its class; see WindowOutlet.
class VELMOR_UI_EXPORT OutletBase {
public:
    OutletBase(const OutletBase&) = delete;
    OutletBase& operator=(const OutletBase&) = delete;

protected:
    // Registers the outlet with `owner`, which must be the object of which it is a member.
    OutletBase(OutletOwner* owner, const QString& name, const QMetaObject* type);
    ~OutletBase() = default;

    QPointer<QObject> m_object; // null again should the object go before its owner

private:
    friend class OutletOwner;
    Outlet m_declaration;
};

// One object of an interface file, declared once with the member that holds it. The member
// belongs to the object that loads the file (a window controller, a preferences pane, the
// main menu), which is an OutletOwner:
//
//     velmor::WindowOutlet<QLineEdit> m_numberTextField{this, u"numberTextField"_s};
//
// The file must hold an object of that name and class (the owner does not take the file
// otherwise). Once the owner has taken the file the member points to that object; before,
// and when the file could not be loaded, it is null. The object belongs to the file's tree
// (or to whatever it has been moved into); the member turns null when it is destroyed.
template <class T>
class WindowOutlet final : public OutletBase {
public:
    WindowOutlet(OutletOwner* owner, const QString& name)
        : OutletBase(owner, name, &T::staticMetaObject)
    {}

    // Checked at load: the object is a T.
    T* get() const { return static_cast<T*>(m_object.data()); }
    T* operator->() const { return get(); }
    operator T*() const { return get(); }
};

// An object whose members include WindowOutlets. It loads its interface file with
// declaredOutlets(), so that a file lacking one of them is refused, then sets the outlets
// from the loaded tree. Main thread only.
class VELMOR_UI_EXPORT OutletOwner {
public:
    OutletOwner(const OutletOwner&) = delete;
    OutletOwner& operator=(const OutletOwner&) = delete;

protected:
    OutletOwner() = default;
    ~OutletOwner() = default;

    // Every outlet of this object, in declaration order, for InterfaceFile::load().
    QList<Outlet> declaredOutlets() const;
    // Points every outlet to the object of its name and class in the tree of `root`, `root`
    // included; an outlet that has none there is null.
    void setOutlets(QWidget* root);

private:
    friend class OutletBase;
    std::vector<OutletBase*> m_outlets; // members of this object, in declaration order
};

} // namespace velmor
