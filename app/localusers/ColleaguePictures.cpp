#include "localusers/ColleaguePictures.h"

#include "localusers/colleague_picture.h"

#include "core/main_thread.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QSet>
#include <QThreadPool>

namespace localusers {

namespace {

// One decode at a time: a colleague's picture may declare thousands of pixels a side,
// and decoding many at once would take that many times the memory.
QThreadPool& decoders()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

// The image of picture data scaled to at most `side` on its longer side; a null image
// when the data is no image or too large (imageFromPictureData).
QImage decodedPicture(const QByteArray& data, int side)
{
    QImage image = imageFromPictureData(data);
    if (image.isNull() || (image.width() <= side && image.height() <= side))
        return image;
    return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

struct ColleaguePictures::State {
    struct Entry {
        QImage image;
        quint64 lastUse = 0;
    };
    std::function<void(const QString&)> decoded;
    QHash<QString, Entry> images;
    QSet<QString> decoding;
    qsizetype bytes = 0;
    quint64 clock = 0;
    bool alive = true;

    void insert(const QString& fullHash, const QImage& image)
    {
        bytes += image.sizeInBytes();
        images.insert(fullHash, Entry{image, ++clock});
        while (bytes > kMemoryBudgetBytes && images.size() > 1) {
            auto oldest = images.end();
            for (auto it = images.begin(); it != images.end(); ++it) {
                if (it.key() != fullHash && (oldest == images.end() || it->lastUse < oldest->lastUse))
                    oldest = it;
            }
            if (oldest == images.end())
                break;
            bytes -= oldest->image.sizeInBytes();
            images.erase(oldest);
        }
    }
};

ColleaguePictures::ColleaguePictures(std::function<void(const QString& fullHash)> decoded)
    : m_state(std::make_shared<State>())
{
    m_state->decoded = std::move(decoded);
}

ColleaguePictures::~ColleaguePictures()
{
    m_state->alive = false;
}

std::optional<QImage> ColleaguePictures::image(const QString& fullHash, const QByteArray& data)
{
    if (const auto found = m_state->images.find(fullHash); found != m_state->images.end()) {
        found->lastUse = ++m_state->clock;
        return found->image;
    }
    if (m_state->decoding.contains(fullHash))
        return std::nullopt;
    m_state->decoding.insert(fullHash);
    decoders().start([state = m_state, fullHash, data] {
        const QImage image = decodedPicture(data, kDecodedPictureSide);
        velmor::performOnMainThread(
            [state, fullHash, image] {
                if (!state->alive)
                    return;
                state->decoding.remove(fullHash);
                state->insert(fullHash, image);
                if (state->decoded)
                    state->decoded(fullHash);
            },
            false);
    });
    return std::nullopt;
}

} // namespace localusers
