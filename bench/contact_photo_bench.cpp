// The picture paths of a contact, for a 4000 x 3000 camera photograph (a JPEG of about
// 1 MB, as a phone puts on a card):
// - CardPictureFromAddressBook: a card's picture data made the caller card's PNG, as an
//   inbound call needs it (goal: under 150 ms, a small part of the whole-picture path; it
//   runs on the search thread);
// - WholePictureFromAddressBook: the same picture decoded whole and encoded as PNG, the
//   way it was done before, for comparison;
// - HistoryWithPhotographs/Load and /Save: a call history of 15 contacts, each with such a
//   photograph, read at start and written after a call (goal: under 50 ms each); the
//   counter "history_bytes" is the archive's size, "png_bytes" one picture's PNG.
// - LoadLegacyHistory: a history written before pictures were made smaller (15 whole
//   photographs as PNG), read at start; its pictures are decoded when first shown.

#include "contacts/contact_history_archive.h"
#include "contacts/contact_photo.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

const QImage& photograph()
{
    static const QImage image = [] {
        QImage made(4000, 3000, QImage::Format_RGB32);
        QPainter painter(&made);
        QLinearGradient gradient(0, 0, 4000, 3000);
        gradient.setColorAt(0, Qt::darkBlue);
        gradient.setColorAt(0.5, Qt::darkGreen);
        gradient.setColorAt(1, Qt::yellow);
        painter.fillRect(made.rect(), gradient);
        // Detail, so the JPEG has the size of a real photograph.
        for (int y = 0; y < 3000; y += 12)
            for (int x = (y * 7) % 16; x < 4000; x += 16)
                made.setPixel(x, y, qRgb((x * 13) % 256, (y * 29) % 256, ((x + y) * 7) % 256));
        return made;
    }();
    return image;
}

const QByteArray& photographJpeg()
{
    static const QByteArray jpeg = encoded(photograph(), "JPEG", 90);
    return jpeg;
}

std::shared_ptr<Contact> contactWithPicture(int i)
{
    auto contact = Contact::contactWithNameNumberUidSourceTypeDataSource(
        QStringLiteral("Person %1").arg(i), QStringLiteral("+49 30 %1").arg(100000 + i), QStringLiteral("uid-%1").arg(i),
        ContactSourceAddressBook, nullptr);
    contact->setPhotoData(photographJpeg());
    return contact;
}

void CardPictureFromAddressBook(benchmark::State& state)
{
    qsizetype png = 0;
    for (auto _ : state) {
        const auto contact = contactWithPicture(0);
        png = contact->photoPNGData().size();
        benchmark::DoNotOptimize(png);
    }
    state.counters["jpeg_bytes"] = double(photographJpeg().size());
    state.counters["png_bytes"] = double(png);
}
BENCHMARK(CardPictureFromAddressBook)->Unit(benchmark::kMillisecond)->UseRealTime();

void WholePictureFromAddressBook(benchmark::State& state)
{
    qsizetype png = 0;
    for (auto _ : state) {
        png = encoded(QImage::fromData(photographJpeg()), "PNG").size();
        benchmark::DoNotOptimize(png);
    }
    state.counters["png_bytes"] = double(png);
}
BENCHMARK(WholePictureFromAddressBook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

QList<std::shared_ptr<Contact>> historyOfPhotographs()
{
    QList<std::shared_ptr<Contact>> contacts;
    for (int i = 0; i < 15; ++i)
        contacts.append(contactWithPicture(i));
    return contacts;
}

void HistoryWithPhotographsSave(benchmark::State& state)
{
    const auto contacts = historyOfPhotographs();
    archiveContacts(contacts); // the pictures' PNG are made once, when first saved
    QByteArray archive;
    for (auto _ : state) {
        archive = archiveContacts(contacts);
        benchmark::DoNotOptimize(archive.size());
    }
    state.counters["history_bytes"] = double(archive.size());
}
BENCHMARK(HistoryWithPhotographsSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void HistoryWithPhotographsLoad(benchmark::State& state)
{
    const QByteArray archive = archiveContacts(historyOfPhotographs());
    for (auto _ : state) {
        const auto contacts = unarchiveContacts(archive);
        benchmark::DoNotOptimize(contacts.size());
    }
    state.counters["history_bytes"] = double(archive.size());
}
BENCHMARK(HistoryWithPhotographsLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void LoadLegacyHistory(benchmark::State& state)
{
    QList<std::shared_ptr<Contact>> whole;
    for (int i = 0; i < 15; ++i) {
        auto contact = contactWithPicture(i);
        contact->setPhoto(photograph());
        whole.append(contact);
    }
    const QByteArray archive = archiveContacts(whole);
    for (auto _ : state) {
        const auto contacts = unarchiveContacts(archive);
        benchmark::DoNotOptimize(contacts.size());
    }
    state.counters["history_bytes"] = double(archive.size());
}
BENCHMARK(LoadLegacyHistory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
