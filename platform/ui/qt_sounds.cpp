/*
 * Plays each sound on a media player of its own, a child of m_players that frees itself once
 * playback has ended or failed, so sounds may overlap and those still playing go with their owner.
 */
#include "ui/qt_sounds.h"

#include "core/log_sink.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace velmor {

QtSounds::QtSounds() = default;
QtSounds::~QtSounds() = default;

void QtSounds::playFile(const QString& path)
{
    if (QMediaDevices::audioOutputs().isEmpty()) {
        // Said once: a machine without a sound device plays no ring tones at all.
        if (!m_toldNoDevice)
            logToSink(QStringLiteral("no sound output device; sounds are not played"));
        m_toldNoDevice = true;
        return;
    }
    auto* player = new QMediaPlayer(&m_players);
    auto* output = new QAudioOutput(player);
    player->setAudioOutput(output);
    // Both handlers are connected before setSource(), so a failure while loading is seen too. If
    // both fire for one bad file, the second deleteLater() does no harm.
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player, [player](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
            player->deleteLater();
    });
    QObject::connect(player, &QMediaPlayer::errorOccurred, player, [player, path](QMediaPlayer::Error, const QString& text) {
        logToSink(QStringLiteral("cannot play sound '") + path + QStringLiteral("': ") + text);
        player->deleteLater();
    });
    player->setSource(QUrl::fromLocalFile(path));
    player->play();
}

} // namespace velmor
