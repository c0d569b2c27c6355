/*
 * Loads a pane's widget tree from a given path or from the bundle, and logs one message for
 * whichever step failed.
 */
#include "preferences/pane_interface_file.h"

#include "foundation/QKLog.h"

#include "core/bundle.h"

using namespace Qt::StringLiterals;

std::unique_ptr<QWidget> loadPaneInterfaceFile(const QString& name, const QString& path, const QList<velmor::Outlet>& outlets,
                                               const QString& paneTitle)
{
    QString file = path;
    if (file.isEmpty())
        if (const std::shared_ptr<velmor::Bundle> bundle = velmor::Bundle::mainBundle())
            file = bundle->pathForResource(name, u"ui"_s).value_or(QString());
    QString error;
    // An empty file name means that the bundle or its resource was not found; load is then
    // skipped, error stays empty, and the message below falls back to "no such file".
    std::unique_ptr<QWidget> root = file.isEmpty() ? nullptr : velmor::InterfaceFile::load(file, outlets, &error);
    if (!root)
        QKLog::logSelf(nullptr, "loadPaneInterfaceFile")
            .logAlways(true)
            .logWithFormat(u"The %@ pane cannot be loaded from '%@': %@", paneTitle, file.isEmpty() ? name + u".ui"_s : file,
                           error.isEmpty() ? u"no such file"_s : error);
    return root;
}
