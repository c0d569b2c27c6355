#pragma once

// The desktop's own tools as the references that default applications are checked against:
// what gio and xdg-mime answer in the test's environment, and the desktop database that
// update-desktop-database keeps (gio and xdg-mime find the applications of a type only
// through it). Each answers std::nullopt where its tool is not installed.

#include <QString>
#include <QStringList>

#include <optional>

namespace velmor::test {

// Writes the mimeinfo.cache of an applications folder; false where the tool is missing or fails.
bool refreshDesktopDatabase(const QString& applicationsFolder);
// The default application of `mimeType` as `xdg-mime query default` gives it (empty: none),
// outside any desktop session.
std::optional<QString> xdgMimeDefault(const QString& mimeType);
// The default application of `mimeType` as `gio mime` gives it (empty: none).
std::optional<QString> gioDefault(const QString& mimeType);

} // namespace velmor::test
