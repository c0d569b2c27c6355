#pragma once

// The editions of the program, told apart by the main bundle's identifier.

#include <QString>

#include <optional>

inline const QString kVelmorBundleIdentifier = QStringLiteral("org.velmor.Velmor");
inline const QString kTovasiBundleIdentifier = QStringLiteral("org.velmor.Tovasi");
inline const QString kVarnBundleIdentifier = QStringLiteral("org.velmor.Varn");
inline const QString kVarnSecondBundleIdentifier = QStringLiteral("org.velmor.Yuvo");

// "velmor", "kestavio", "Varn" or "unknown".
QString applicationTypeForIdentifier(const std::optional<QString>& bundleIdentifier);
// The edition of the running program.
QString applicationType();
// Whether the running program is that edition.
bool isVelmorApp();
bool isTovasiApp();
bool isYuvoApp();
