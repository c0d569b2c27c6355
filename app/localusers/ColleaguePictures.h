#pragma once

// Colleagues' pictures decoded once per picture, not once per colleague and update: by
// full hash, off the main thread, scaled so that the longer side is at most
// kDecodedPictureSide (the window draws them far smaller), and kept while the decoded
// images stay within kMemoryBudgetBytes (the least recently asked for go first).
// Colleagues that share a picture share one image.
//
// Made, asked and destroyed on the main thread; `decoded` runs there, from the event loop,
// once a picture asked for is ready (never after the object went).

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace localusers {

class ColleaguePictures {
public:
    static constexpr int kDecodedPictureSide = 128;
    static constexpr qsizetype kMemoryBudgetBytes = 16 * 1024 * 1024;

    explicit ColleaguePictures(std::function<void(const QString& fullHash)> decoded);
    ~ColleaguePictures();
    ColleaguePictures(const ColleaguePictures&) = delete;
    ColleaguePictures& operator=(const ColleaguePictures&) = delete;

    // The picture of `fullHash` when it is decoded (a null image: the data is no image);
    // otherwise none, and `data` is decoded (once, however often it is asked for).
    std::optional<QImage> image(const QString& fullHash, const QByteArray& data);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace localusers
