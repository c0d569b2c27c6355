// From a key typed in the dial window's input field to the completion list painted with
// the answer for the new text, over the desktop contacts source on a generated address
// book of 10,000 cards (one vCard file each) and the real contact search controller.
// Goal: the slowest keystroke, the first letter of a name included, under 16 ms (within a
// frame); the median under 3 ms. The median and the 90th percentile over 50 keystrokes
// are reported as the counters "median_ms" and "p90_ms" ("max_ms": the slowest; "rows":
// the list's mean length).
//
// Typing starts once the store has been read and the source has prepared its searches
// of that reading, as it has long before a user types in the running program.
//
// The keystrokes type first names of the address book letter by letter and delete them
// again, so short and long input, narrowing and widening searches all take part. The
// typing delay is left out of the figure: the source's delay timer runs on a manual
// scheduler that is advanced right after each key. A keystroke ends when the source has
// answered the text and the popup's list has been painted after the last answer
// (offscreen platform; a paint event filter on the list's viewport).

#include "dialwindow/DialWindowController.h"
#include "dialwindow/DialWindowEnvironment.h"

#include "connections/PreferencesManager.h"
#include "contacts/ContactDataSourceAB.h"
#include "contacts/ContactSearchController.h"

#include "system/vcard/vcard_store.h"

#include "core/bundle.h"
#include "core/scheduler.h"

#include "generated_address_book.h"

#include "window_benchmarks_main.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kKeystrokes = 50;

// One keystroke: a letter, or Backspace when `letter` is null. A letter that begins a new
// name replaces the whole text.
struct Keystroke {
    QChar letter;
    bool replacesText = false;
};

// First names of the address book typed in full and deleted down to their first letter;
// the next name's first letter replaces the whole text.
std::vector<Keystroke> keystrokes()
{
    std::vector<Keystroke> keys;
    for (int card = 17; keys.size() < kKeystrokes; card += 1237) {
        const QString name = bench::generatedFirstName(card).toLower();
        for (qsizetype i = 0; i < name.size(); ++i)
            keys.push_back({name.at(i), i == 0 && !keys.empty()});
        for (qsizetype i = 1; i < name.size(); ++i)
            keys.push_back({QChar(), false});
    }
    keys.resize(kKeystrokes);
    return keys;
}

// Ends the wait when the list is painted after the source has answered the current text
// (its answer is handed to the main thread, and the list updated, before it is idle again).
class PaintWatch final : public QObject {
public:
    PaintWatch(QWidget* viewport, ContactDataSource& source)
        : m_viewport(viewport),
          m_source(source)
    {
        viewport->installEventFilter(this);
    }

    // Runs the event loop until the list shows the answer; false after five seconds.
    bool waitForPaintedAnswer()
    {
        m_done = false;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        timeout.start(5000);
        m_loop.exec();
        return m_done;
    }
    Clock::time_point paintedAt() const { return m_paintedAt; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A paint once the source is idle shows its last answer; the time is taken when
        // the paint has ended, on the next turn of the loop.
        if (watched == m_viewport && event->type() == QEvent::Paint && sourceIdle() && !m_done) {
            m_done = true;
            QTimer::singleShot(0, &m_loop, [this] {
                m_paintedAt = Clock::now();
                m_loop.quit();
            });
        }
        return false;
    }

private:
    bool sourceIdle() const
    {
        return !m_source.delayedSearchStringArray() && !m_source.activeSearchInProgress() && m_source.searchQueue().isEmpty();
    }

    QWidget* m_viewport;
    ContactDataSource& m_source;
    QEventLoop m_loop;
    bool m_done = false;
    Clock::time_point m_paintedAt;
};

void sendKey(QWidget* to, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &release);
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values.at(std::min(at, values.size() - 1));
}

void KeystrokeToPaintedCompletionList(benchmark::State& state)
{
    velmor::ManualScheduler typingDelay;
    ContactDataSourceAB::setAddressBookStore(
        std::make_shared<velmor::VCardStore>(QStringList{bench::GeneratedAddressBook::shared().path()}));
    auto search = std::make_shared<ContactSearchController>();
    search->init();
    auto source = std::make_shared<ContactDataSourceAB>();
    source->initWithUniqueName(QStringLiteral("macOS Contacts"), search);
    source->setScheduler(typingDelay);
    search->addContactDataSource(source);
    if (!ContactDataSourceAB::addressBookStore()->snapshot()->opened()) { // waits for the first reading
        state.SkipWithError("the address book was not read");
        return;
    }
    ContactDataSource::waitForBackgroundSearches(5.0); // the preparation; handed over by the loop below

    auto environment = std::make_shared<DialWindowEnvironment>();
    environment->preferencesManager = std::make_shared<PreferencesManager>();
    environment->preferencesManager->init();
    environment->beep = [] {};
    const std::optional<QString> nib = velmor::Bundle::mainBundle()->pathForResource(QStringLiteral("DialWindow"), QStringLiteral("ui"));
    auto dial = std::make_unique<DialWindowController>();
    if (!nib || !dial->init(environment, *nib)) {
        state.SkipWithError("the dial window's interface file was not found");
        return;
    }
    dial->setContactSearchController(search);
    dial->showDialWindow();
    QApplication::processEvents();
    QLineEdit* field = dial->numberInputTextField();
    PaintWatch watch(dial->completionTableViewWidget()->viewport(), *source);

    const std::vector<Keystroke> keys = keystrokes();
    std::vector<double> milliseconds;
    std::size_t next = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        const Keystroke key = keys.at(next++ % keys.size());
        if (key.replacesText)
            field->selectAll();
        const Clock::time_point start = Clock::now();
        if (key.letter.isNull())
            sendKey(field, Qt::Key_Backspace, QString());
        else
            sendKey(field, Qt::Key_unknown, QString(key.letter));
        typingDelay.advance(1.0);
        if (!watch.waitForPaintedAnswer()) {
            state.SkipWithError("the completion list was not painted within 5 s");
            break;
        }
        const double seconds = std::chrono::duration<double>(watch.paintedAt() - start).count();
        state.SetIterationTime(seconds);
        milliseconds.push_back(seconds * 1000.0);
        rows += search->currentUserInputSearchResultsCount();
    }
    if (!milliseconds.empty()) {
        state.counters["median_ms"] = percentile(milliseconds, 0.5);
        state.counters["p90_ms"] = percentile(milliseconds, 0.9);
        state.counters["max_ms"] = percentile(milliseconds, 1.0);
        state.counters["rows"] = double(rows) / double(milliseconds.size());
    }
    dial.reset();
    ContactDataSource::waitForBackgroundSearches(5.0);
}
BENCHMARK(KeystrokeToPaintedCompletionList)->UseManualTime()->Iterations(kKeystrokes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runWindowBenchmarks(argc, argv, QStringLiteral(VELMOR_BUNDLE_DIR), [] { bench::GeneratedAddressBook::shared(); });
}
