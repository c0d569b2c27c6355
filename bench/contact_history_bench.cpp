// Saving and loading the call history: 100 contacts of three numbers each, every tenth
// with a picture. Goal: under 5 ms for each direction.

#include "contacts/ContactHistoryArchive.h"

#include <benchmark/benchmark.h>

namespace {

QList<std::shared_ptr<Contact>> history()
{
    QList<std::shared_ptr<Contact>> contacts;
    QImage picture(64, 64, QImage::Format_RGB32);
    for (int i = 0; i < 100; ++i) {
        auto contact = std::make_shared<Contact>();
        contact->initWithName(QStringLiteral("Person %1").arg(i), QStringLiteral("Company %1").arg(i % 7), std::nullopt,
                              QStringLiteral("uid=%1,ou=people,dc=example,dc=org").arg(i), ContactSourceLDAP, nullptr);
        contact->addNumber(PhoneNumber::phoneNumberWithNumber(QStringLiteral("+49 30 %1-0").arg(100000 + i), kNumberTypeWork));
        contact->addNumber(PhoneNumber::phoneNumberWithNumber(QStringLiteral("+49 171 %1").arg(5000000 + i), kNumberTypeMobile));
        contact->addNumber(PhoneNumber::phoneNumberWithNumber(QStringLiteral("+49 30 %1-99").arg(100000 + i), kNumberTypeWorkFax));
        contact->setEmailAdresses(QStringList{QStringLiteral("person%1@example.org").arg(i)});
        contact->setIndexOfSelectedNumber(i % 3);
        if (i % 10 == 0) {
            picture.fill(QColor::fromHsv(i * 3, 200, 200));
            contact->setPhoto(picture);
        }
        contacts.append(contact);
    }
    return contacts;
}

void SaveHistory(benchmark::State& state)
{
    const auto contacts = history();
    for (auto _ : state)
        benchmark::DoNotOptimize(archiveContacts(contacts));
}
BENCHMARK(SaveHistory)->Unit(benchmark::kMillisecond);

void LoadHistory(benchmark::State& state)
{
    const QByteArray archive = archiveContacts(history());
    state.counters["bytes"] = double(archive.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(unarchiveContacts(archive));
}
BENCHMARK(LoadHistory)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
