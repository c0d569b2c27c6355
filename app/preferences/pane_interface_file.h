#pragma once

// The interface file of one pane of the preferences window.

#include "ui/interface_file.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

// The widget tree of `path`, or of the main bundle's resource `name`.ui when `path` is
// empty; null when it cannot be loaded or lacks one of `outlets` (logged, naming the pane
// as `paneTitle`).
std::unique_ptr<QWidget> loadPaneInterfaceFile(const QString& name, const QString& path, const QList<velmor::Outlet>& outlets,
                                               const QString& paneTitle);
