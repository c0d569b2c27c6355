#pragma once

// Texts of the preferences window and its panes.

#include <QString>

// Every "velmor" of a text, in any letter case, becomes the program's display name.
QString withDisplayName(const QString& text);
