// The Call Handling pane's refresh (the call script popup, the number format, the three
// handler rows and the program's own scheme) over 300 installed applications, as at
// launch, at each showing of the preferences and at each activation. Goal: under 16 ms.
//
// "AskingTheFilesEachTime" is the same refresh with the installed applications read anew
// for every question the pane asks, as the desktop's handlers were read before they were
// kept for one refresh.

#include "window_benchmarks_main.h"

#include "preferences/CallHandlingPane.h"

#include "system/xdg_url_scheme_handlers.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

namespace {

// Reads the installed applications anew before every question.
class ReadingEachTime final : public velmor::URLSchemeHandlers {
public:
    QList<velmor::URLSchemeHandler> handlersForScheme(const QString& scheme) override
    {
        m_handlers.reloadApplications();
        return m_handlers.handlersForScheme(scheme);
    }
    std::optional<QString> defaultHandlerForScheme(const QString& scheme) override
    {
        m_handlers.reloadApplications();
        return m_handlers.defaultHandlerForScheme(scheme);
    }
    bool setDefaultHandlerForScheme(const QString& scheme, const QString& id) override
    {
        return m_handlers.setDefaultHandlerForScheme(scheme, id);
    }
    std::optional<QString> displayNameOfApplication(const QString& id) override
    {
        m_handlers.reloadApplications();
        return m_handlers.displayNameOfApplication(id);
    }

private:
    velmor::XdgURLSchemeHandlers m_handlers;
};

void writeApplications()
{
    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    QDir().mkpath(applications);
    qputenv("XDG_DATA_DIRS", (qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/no-system-data")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", (qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/no-system-config")).toUtf8());
    for (int i = 0; i < 300; ++i) {
        QFile file(applications + QStringLiteral("/application-%1.desktop").arg(i, 3, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            continue;
        QByteArray mimeTypes = "text/plain;image/png;application/pdf;";
        if (i % 60 == 0) // five dialers
            mimeTypes += "x-scheme-handler/tel;x-scheme-handler/callto;x-scheme-handler/call;";
        file.write("[Desktop Entry]\nType=Application\nName=Application " + QByteArray::number(i) + "\nName[de]=Anwendung " +
                   QByteArray::number(i) + "\nComment=One of many installed programs\n" +
                   "Exec=true %u\nIcon=application\nCategories=Utility;\nMimeType=" + mimeTypes + "\n" +
                   "\n[Desktop Action New]\nName=New window\nExec=true --new\n");
    }
    QFile own(applications + QStringLiteral("/org.velmor.Velmor.desktop"));
    if (own.open(QIODevice::WriteOnly))
        own.write("[Desktop Entry]\nType=Application\nName=Velmor\nExec=true %u\n"
                  "MimeType=x-scheme-handler/call;x-scheme-handler/callto;x-scheme-handler/tel;x-scheme-handler/velmor;\n");
}

void refresh(benchmark::State& state, std::shared_ptr<velmor::URLSchemeHandlers> handlers)
{
    CallHandlingPane::Environment environment;
    environment.urlSchemeHandlers = std::move(handlers);
    environment.ownDesktopFileID = QStringLiteral("org.velmor.Velmor.desktop");
    CallHandlingPane pane({QStringLiteral("Open CRM.js")}, environment);
    if (!pane.view()) {
        state.SkipWithError("the pane's interface file did not load");
        return;
    }
    for (auto _ : state)
        pane.refresh();
}

void BM_CallHandlingRefresh(benchmark::State& state)
{
    refresh(state, velmor::makeXdgURLSchemeHandlers());
}
BENCHMARK(BM_CallHandlingRefresh)->Unit(benchmark::kMillisecond);

void BM_CallHandlingRefreshAskingTheFilesEachTime(benchmark::State& state)
{
    refresh(state, std::make_shared<ReadingEachTime>());
}
BENCHMARK(BM_CallHandlingRefreshAskingTheFilesEachTime)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runWindowBenchmarks(argc, argv, QStringLiteral(VELMOR_BUNDLE_DIR), writeApplications);
}
