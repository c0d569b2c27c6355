#include "ui/outlets.h"

namespace velmor {

OutletBase::OutletBase(OutletOwner* owner, const QString& name, const QMetaObject* type)
    : m_declaration{name, type}
{
    owner->m_outlets.push_back(this);
}

QList<Outlet> OutletOwner::declaredOutlets() const
{
    QList<Outlet> declarations;
    declarations.reserve(static_cast<qsizetype>(m_outlets.size()));
    for (const OutletBase* outlet : m_outlets)
        declarations.append(outlet->m_declaration);
    return declarations;
}

void OutletOwner::setOutlets(QWidget* root)
{
    for (OutletBase* outlet : m_outlets) {
        QObject* object = InterfaceFile::find<QObject>(root, outlet->m_declaration.name);
        // Checked at load already; a tree loaded without these declarations sets no outlet
        // to an object of another class.
        outlet->m_object = object && object->metaObject()->inherits(outlet->m_declaration.type) ? object : nullptr;
    }
}

} // namespace velmor
