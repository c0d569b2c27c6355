#pragma once

// Sounds on QtMultimedia: one media player per sound, released when it ends or fails.

#include "ui/export.h"
#include "ui/sounds.h"

#include <QObject>

namespace velmor {

class VELMOR_UI_EXPORT QtSounds final : public Sounds {
public:
    QtSounds();
    ~QtSounds() override;

    void playFile(const QString& path) override;

private:
    QObject m_players; // parent of the players that play now
    bool m_toldNoDevice = false;
};

} // namespace velmor
