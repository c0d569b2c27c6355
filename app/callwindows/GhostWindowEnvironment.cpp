/*
 * Answers the floating windows' questions from the function or scheduler that was handed in, or
 * from the application itself when that member is empty. The icon travels as encoded bytes and
 * passes through decodeCallerPicture like a caller's own picture, so both meet the same limits. A
 * missing, oversized or unreadable picture ends as empty data or a null image.
 */
#include "callwindows/GhostWindowEnvironment.h"

#include "connections/QKConnectionManager.h"

#include "foundation/process_info.h"

#include "core/bundle.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>

namespace {

constexpr qsizetype kMaximumPictureBytes = 16 * 1024 * 1024;
constexpr int kMaximumPictureSide = 4096;

} // namespace

velmor::Scheduler& GhostWindowEnvironment::timers() const
{
    return scheduler ? *scheduler : velmor::Scheduler::main();
}

ConnectionList::Connections GhostWindowEnvironment::configuredConnections() const
{
    if (connections)
        return connections();
    const auto manager = QKConnectionManager::sharedInstance();
    return manager ? manager->connectionList().connections() : ConnectionList::Connections();
}

bool GhostWindowEnvironment::isApplicationActive() const
{
    if (applicationIsActive)
        return applicationIsActive();
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

QByteArray GhostWindowEnvironment::applicationIconData() const
{
    if (applicationIcon)
        return applicationIcon();
    const auto path = velmor::Bundle::mainBundle()->pathForResource(QKFoundation::shortApplicationName(), QStringLiteral("png"));
    if (!path)
        return {};
    QFile file(*path);
    // The size is checked before readAll(), so an oversized file is never loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaximumPictureBytes)
        return {};
    return file.readAll();
}

QImage GhostWindowEnvironment::applicationIconImage() const
{
    return decodeCallerPicture(applicationIconData());
}

QImage decodeCallerPicture(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > kMaximumPictureBytes)
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The reader takes the size from the picture's header, so a picture of 5000 by 10 pixels is
    // refused before its pixels are decoded. A format that doesn't announce its size is refused as
    // well.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaximumPictureSide || size.height() > kMaximumPictureSide)
        return {};
    QImage image;
    if (!reader.read(&image) || image.size() != size)
        return {};
    return image;
}
