// The vCard reader and the card mapper on hostile files of 10 MiB, the largest file the
// store reads (goal for each: under 1 s):
// - SoftBreaksWithoutColon: one quoted-printable line soft-broken at every 60 bytes whose
//   header never closes its quote, so it has no colon outside quotes;
// - UnclosedQuotedPrintable: a quoted-printable value soft-broken to the end of the file;
// - ManyNumbers: one card of 200,000 TEL lines;
// - ManyCategories: one card of 200,000 CATEGORIES lines naming 50,000 categories;
// - FoldedLines: one line folded at every 75 bytes;
// - ManyNumbersAsContact: the card of 200,000 numbers made a contact.
// Each reads with the store's own limits; the counter "MiB_per_s" is the reading speed.

#include "contacts/Contact.h"
#include "contacts/ContactDataSourceAB.h"

#include "system/vcard/vcard_person.h"
#include "system/vcard/vcard_reader.h"
#include "system/vcard/vcard_snapshot.h"

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kFileBytes = 10 * 1024 * 1024;

QByteArray softBreaksWithoutColon()
{
    QByteArray text = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Hostile;Card\r\nNOTE;ENCODING=QUOTED-PRINTABLE;X=\"open";
    const QByteArray line = QByteArray(60, 'a') + "=\r\n";
    while (text.size() < kFileBytes - line.size())
        text += line;
    return text + "END:VCARD\r\n";
}

QByteArray unclosedQuotedPrintable()
{
    QByteArray text = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Hostile;Card\r\nNOTE;ENCODING=QUOTED-PRINTABLE:";
    const QByteArray line = QByteArray(60, 'a') + "=\r\n";
    while (text.size() < kFileBytes - line.size())
        text += line;
    return text;
}

QByteArray manyNumbers()
{
    QByteArray text = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Hostile;Card\r\n";
    for (int i = 0; i < 200000; ++i)
        text += "TEL;TYPE=work:+1 555 " + QByteArray::number(i).rightJustified(7, '0') + "\r\n";
    return text + "END:VCARD\r\n";
}

QByteArray manyCategories()
{
    QByteArray text = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Hostile;Card\r\n";
    for (int i = 0; i < 200000; ++i)
        text += "CATEGORIES:group " + QByteArray::number(i % 50000) + ",all\r\n";
    return text + "END:VCARD\r\n";
}

QByteArray foldedLines()
{
    QByteArray text = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Hostile;Card\r\nNOTE:" + QByteArray(70, 'x');
    const QByteArray line = "\r\n " + QByteArray(74, 'y');
    while (text.size() < kFileBytes - line.size())
        text += line;
    return text + "\r\nEND:VCARD\r\n";
}

void readAndMap(benchmark::State& state, const QByteArray& text)
{
    const velmor::VCardLimits limits;
    for (auto _ : state) {
        const velmor::VCardReadResult read = velmor::readVCards(text, velmor::VCardReadLimits{limits.maxLineBytes});
        qsizetype phones = 0;
        for (const velmor::VCardCard& card : read.cards) {
            QStringList problems;
            const velmor::VCardRecord record =
                velmor::recordFromCard(card, QStringLiteral("bench#0"), velmor::VCardMappingLimits{limits.maxPhotoBytes}, &problems);
            phones += record.person.phones.size();
        }
        benchmark::DoNotOptimize(phones);
        state.counters["cards"] = double(read.cards.size());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    state.counters["MiB_per_s"] =
        benchmark::Counter(double(text.size()) / (1024.0 * 1024.0), benchmark::Counter::kIsIterationInvariantRate);
}

void SoftBreaksWithoutColon(benchmark::State& state)
{
    static const QByteArray text = softBreaksWithoutColon();
    readAndMap(state, text);
}
BENCHMARK(SoftBreaksWithoutColon)->Unit(benchmark::kMillisecond)->UseRealTime();

void UnclosedQuotedPrintable(benchmark::State& state)
{
    static const QByteArray text = unclosedQuotedPrintable();
    readAndMap(state, text);
}
BENCHMARK(UnclosedQuotedPrintable)->Unit(benchmark::kMillisecond)->UseRealTime();

void ManyNumbers(benchmark::State& state)
{
    static const QByteArray text = manyNumbers();
    readAndMap(state, text);
}
BENCHMARK(ManyNumbers)->Unit(benchmark::kMillisecond)->UseRealTime();

void ManyCategories(benchmark::State& state)
{
    static const QByteArray text = manyCategories();
    readAndMap(state, text);
}
BENCHMARK(ManyCategories)->Unit(benchmark::kMillisecond)->UseRealTime();

void FoldedLines(benchmark::State& state)
{
    static const QByteArray text = foldedLines();
    readAndMap(state, text);
}
BENCHMARK(FoldedLines)->Unit(benchmark::kMillisecond)->UseRealTime();

// The card of 200,000 numbers made a contact, as a search or the favourites make it.
void ManyNumbersAsContact(benchmark::State& state)
{
    static const QByteArray text = manyNumbers();
    const velmor::VCardReadResult read = velmor::readVCards(text);
    QStringList problems;
    const velmor::VCardRecord record = velmor::recordFromCard(read.cards.value(0), QStringLiteral("bench#0"), {}, &problems);
    auto source = std::make_shared<ContactDataSourceAB>();
    source->initWithUniqueName(QStringLiteral("macOS Contacts"), nullptr);
    for (auto _ : state) {
        const auto contact = source->contactFromAddressBookEntry(record.person);
        state.counters["numbers"] = double(contact->numbersCount());
    }
}
BENCHMARK(ManyNumbersAsContact)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
