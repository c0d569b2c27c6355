#pragma once

// Texts of the preferences window and its panes.

#include <QString>

// The main bundle's text for `key`; `english` when it has none.
QString localizedPaneText(const QString& key, const QString& english);

// Every "velmor" of a text, in any letter case, becomes the program's display name.
QString withDisplayName(const QString& text);
