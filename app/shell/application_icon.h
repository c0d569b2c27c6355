#pragma once

// The application icon's two images, named by the display name: "<name>.png" when the
// program is initialised and active, "<name> grey.png" otherwise, in the main bundle's
// resources.

#include <QIcon>
#include <QString>

// "<display name>" or "<display name> grey".
QString applicationIconName(bool normal);
// The image of that name; an empty icon when the bundle has none.
QIcon applicationIconImage(const QString& name);
