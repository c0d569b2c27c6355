#pragma once

// A stand-in for the application's sounds: it records the files it was asked to play.

#include "ui/sounds.h"

#include <QStringList>

namespace velmor::test {

class RecordingSounds final : public Sounds {
public:
    QStringList played;
    void playFile(const QString& path) override { played.append(path); }
};

} // namespace velmor::test
