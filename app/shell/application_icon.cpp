/*
 * Builds the icon's resource name from the display name and loads the PNG of that name from the
 * main bundle.
 */
#include "shell/application_icon.h"

#include "foundation/process_info.h"

#include "core/bundle.h"

QString applicationIconName(bool normal)
{
    const QString name = QKFoundation::shortApplicationName();
    return normal ? name : name + QStringLiteral(" grey");
}

QIcon applicationIconImage(const QString& name)
{
    const std::optional<QString> path = velmor::Bundle::mainBundle()->pathForResource(name, QStringLiteral("png"));
    return path ? QIcon(*path) : QIcon();
}
