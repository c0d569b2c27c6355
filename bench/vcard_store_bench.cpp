// The desktop contacts store on a folder of 10,000 generated cards, one card a file as a
// CardDAV sync tool keeps them: three numbers each, one card in ten with a 20 KB picture.
// - StoreLoad: reading the folder into a snapshot (goal: under 1 s).
// - UserInputSearch: the substring search of typed words over the snapshot, the found
//   persons made contacts (goal: under 50 ms).
// - PhoneNumberSearch: a caller's number looked up by its suffix over all persons (goal:
//   under 50 ms); AllContactsThenSuffix is the same answer found by converting every
//   person first, for comparison.
// The resident memory that one loaded snapshot adds is printed before the runs and kept
// as the StoreLoad counter "snapshot_MiB".

#include "contacts/Contact.h"
#include "contacts/ContactDataSourceAB.h"

#include "system/vcard/vcard_snapshot.h"
#include "system/vcard/vcard_store.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kCards = 10000;

const QStringList kSyllables = QStringLiteral("an ber da el fa gor hil is jo ka lin ma nor os pe qui ri sa to ul ve wi xa yo zu")
                                   .split(u' ');

QString word(int seed, int syllables)
{
    QString text;
    for (int i = 0; i < syllables; ++i) {
        text += kSyllables.at(seed % kSyllables.size());
        seed = seed / kSyllables.size() + i * 7 + 3;
    }
    text[0] = text[0].toUpper();
    return text;
}

// A 20 KB picture: a PNG of noise compresses to about its raw size.
QByteArray twentyKilobytePicture()
{
    QImage image(82, 82, QImage::Format_RGB888);
    QRandomGenerator random(19);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate());
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QByteArray folded(const QByteArray& line)
{
    QByteArray out = line.left(75);
    for (qsizetype at = 75; at < line.size(); at += 74)
        out += "\r\n " + line.mid(at, 74);
    return out;
}

struct Folder {
    QTemporaryDir dir;
    qsizetype pictureBytes = 0;

    Folder()
    {
        const QByteArray picture = folded("PHOTO;ENCODING=b;TYPE=PNG:" + twentyKilobytePicture().toBase64());
        pictureBytes = twentyKilobytePicture().size();
        for (int i = 0; i < kCards; ++i) {
            const QString first = word(i, 2);
            const QString last = word(i * 31 + 5, 3);
            QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + QByteArray::number(i) + "\r\nN:" + last.toUtf8() + ";"
                            + first.toUtf8() + ";;;\r\nFN:" + first.toUtf8() + " " + last.toUtf8() + "\r\nORG:" + word(i % 97, 2).toUtf8()
                            + " GmbH\r\nEMAIL;type=INTERNET:" + first.toLower().toUtf8() + "@example.com\r\n"
                            + "TEL;type=WORK:+49 30 " + QByteArray::number(1000000 + i) + "\r\n"
                            + "TEL;type=CELL:+49 171 " + QByteArray::number(5000000 + i) + "\r\n"
                            + "item1.TEL:+49 40 " + QByteArray::number(2000000 + i) + "\r\nitem1.X-ABLabel:_$!<OtherFAX>!$_\r\n";
            if (i % 10 == 0)
                card += picture + "\r\n";
            card += "END:VCARD\r\n";
            QFile file(dir.filePath(QStringLiteral("%1.vcf").arg(i, 5, 10, QLatin1Char('0'))));
            file.open(QIODevice::WriteOnly);
            file.write(card);
        }
    }
};

Folder& folder()
{
    static Folder made;
    return made;
}

double residentMiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double g_snapshotMiB = 0;

std::shared_ptr<ContactDataSourceAB> source()
{
    static std::shared_ptr<ContactDataSourceAB> made = [] {
        ContactDataSourceAB::setAddressBookStore(std::make_shared<velmor::VCardStore>(QStringList{folder().dir.path()}));
        auto s = std::make_shared<ContactDataSourceAB>();
        s->initWithUniqueName(QStringLiteral("macOS Contacts"), nullptr);
        ContactDataSourceAB::macOSAddressBook(); // waits for the first reading
        return s;
    }();
    return made;
}

void StoreLoad(benchmark::State& state)
{
    const QStringList folders{folder().dir.path()};
    for (auto _ : state) {
        const velmor::VCardSnapshot snapshot = velmor::VCardSnapshot::load(folders, velmor::VCardLimits{});
        benchmark::DoNotOptimize(snapshot.persons().size());
        state.counters["persons"] = double(snapshot.persons().size());
    }
    state.counters["snapshot_MiB"] = g_snapshotMiB;
    state.counters["picture_bytes"] = double(folder().pictureBytes);
}
BENCHMARK(StoreLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void UserInputSearch(benchmark::State& state)
{
    const auto s = source();
    const QStringList queries[] = {{QStringLiteral("and")}, {QStringLiteral("ma"), QStringLiteral("ber")}, {QStringLiteral("an")}};
    const QStringList& query = queries[state.range(0)];
    for (auto _ : state) {
        const auto found = s->contactsForPersonsMatchingStrings(query);
        state.counters["found"] = double(found.size());
    }
    state.SetLabel(query.join(u' ').toStdString());
}
BENCHMARK(UserInputSearch)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void PhoneNumberSearch(benchmark::State& state)
{
    const auto s = source();
    for (auto _ : state) {
        const auto found = s->contactsWithNumberSuffix(QStringLiteral("1715004321"));
        if (found.size() != 1)
            state.SkipWithError("the caller was not found");
    }
}
BENCHMARK(PhoneNumberSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

void AllContactsThenSuffix(benchmark::State& state)
{
    const auto s = source();
    for (auto _ : state) {
        int found = 0;
        for (const auto& contact : s->allContacts())
            if (contact->findNumberWithSuffix(QStringLiteral("1715004321")))
                ++found;
        if (found != 1)
            state.SkipWithError("the caller was not found");
    }
}
BENCHMARK(AllContactsThenSuffix)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    folder();
    {
        const double before = residentMiB();
        const velmor::VCardSnapshot snapshot = velmor::VCardSnapshot::load({folder().dir.path()}, velmor::VCardLimits{});
        g_snapshotMiB = residentMiB() - before;
        std::printf("resident memory of one loaded snapshot (%lld persons): %.1f MiB\n",
                    static_cast<long long>(snapshot.persons().size()), g_snapshotMiB);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
