#pragma once

// Sounds: a sound file played once, such as a line's ring tone.
//
// This header is the interface alone; the application installs the Qt implementation
// (velmor::QtSounds), tests a recording fake. Main thread only.

#include <QString>

namespace velmor {

class Sounds {
public:
    Sounds() = default;
    Sounds(const Sounds&) = delete;
    Sounds& operator=(const Sounds&) = delete;
    virtual ~Sounds() = default;

    // Starts playing the file at `path` (read where it lies, not copied) and returns at
    // once. Several sounds may play together; each is held until it has ended and is never
    // stopped by a later one. A file that cannot be played or a missing sound device is
    // logged, never fatal.
    virtual void playFile(const QString& path) = 0;
};

} // namespace velmor
