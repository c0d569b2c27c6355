/*
 * Keeps a coloured log document in memory and writes it out after each message that its
 * configuration lets through. logSelf and logClass compose a line and hand it to logComposed,
 * which passes it to the shared logger's logMessage. There the class name decides twice, first
 * whether the line is logged and then in which colour. The shared logger is configured when
 * defaultFileLogger first makes it, so an instance built directly needs one of the two
 * initialisers before it has a path to write to.
 */
#include "shell/logging/QKFileLogger.h"

#include "core/atomic_write.h"
#include "core/bundle.h"
#include "core/shared_instance.h"
#include "core/property_list.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>

#include <optional>

#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The login name of the user running the program; null when the system knows none.
std::optional<QString> loginName()
{
    // Looks up the effective user, whose rights govern file access. The entry lies in storage that
    // a later lookup may overwrite, so the name is copied at once.
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return std::nullopt;
}

// A document larger than this is not read back (it would be rewritten with every message).
constexpr qint64 kMaximumDocumentSize = 64 * 1024 * 1024;

} // namespace

QKFileLogger::QKFileLogger() = default;

QKFileLogger::~QKFileLogger() = default;

bool QKFileLogger::initWithLoggerConfigurationFileAtPath(const QString& path)
{
    const std::optional<velmor::Value> configuration = velmor::PropertyList::readFile(path);
    const velmor::Value root = configuration ? *configuration : velmor::Value();
    const velmor::Value flag = root.value(u"GlobalLogFlag"_s);
    const velmor::Value file = root.value(u"LogFilePath"_s);
    // Only the exact string "YES" turns the flag on; a boolean true or "yes" leaves it off. A path
    // that is not a string becomes a null one.
    return initWithGlobalLogFlag(flag.isString() && flag.string() == u"YES", root.value(u"ClassConfigurations"_s).dictionary(),
                                 file.isString() ? file.string() : QString());
}

bool QKFileLogger::initWithGlobalLogFlag(bool globalLogFlag, const velmor::Dictionary& classConfigurations, const QString& logFilePath)
{
    m_globalLogFlag = globalLogFlag;
    m_classConfigs = classConfigurations;
    m_logFilePath = resolvedLogFilePath(logFilePath);
    m_log = RtfDocument();
    QFile file(m_logFilePath);
    // Earlier content is loaded so that new messages follow it. A document of exactly 64 MiB is
    // still read.
    if (!m_logFilePath.isEmpty() && file.open(QIODevice::ReadOnly) && file.size() <= kMaximumDocumentSize)
        m_log = RtfDocument::fromRtf(file.readAll());
    return true;
}

void QKFileLogger::logMessage(const QString& message, const QString& className)
{
    if (!shouldWriteLogForClassWithName(className))
        return;
    m_log.append(u"\n"_s + message, colorForClassWithName(className));
    // Without a path the document grows in memory only. Otherwise the file is written in full each
    // time, so the cost of a message rises with the length of the log.
    if (!m_logFilePath.isEmpty())
        velmor::writeFileAtomically(m_logFilePath, m_log.toRtf(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool QKFileLogger::shouldWriteLogForClassWithName(const QString& className) const
{
    // A class's own entry replaces the global flag entirely: an entry holding just a ColorSelector
    // silences its class even when GlobalLogFlag is "YES".
    if (!m_classConfigs.contains(className))
        return m_globalLogFlag;
    const velmor::Value flag = m_classConfigs.value(className).value(u"LogFlag"_s);
    return flag.isString() && flag.string() == u"YES";
}

QColor QKFileLogger::colorForClassWithName(const QString& className) const
{
    const velmor::Value selector = m_classConfigs.value(className).value(u"ColorSelector"_s);
    const QColor colour = selector.isString() ? colorForSelectorName(selector.string()) : QColor();
    // An invalid colour stands for a missing or unknown selector, and both end up black.
    return colour.isValid() ? colour : QColor(Qt::black);
}

// The table is built on the first call and then kept. Names must match in case, so "redColor" is
// found and "RedColor" is not.
QColor QKFileLogger::colorForSelectorName(const QString& name)
{
    // The standard named colours, as components from 0 to 1.
    static const QHash<QString, QColor> colours{
        {u"blackColor"_s, QColor::fromRgbF(0, 0, 0)},
        {u"blueColor"_s, QColor::fromRgbF(0, 0, 1)},
        {u"brownColor"_s, QColor::fromRgbF(0.6f, 0.4f, 0.2f)},
        {u"cyanColor"_s, QColor::fromRgbF(0, 1, 1)},
        {u"darkGrayColor"_s, QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3)},
        {u"grayColor"_s, QColor::fromRgbF(0.5f, 0.5f, 0.5f)},
        {u"greenColor"_s, QColor::fromRgbF(0, 1, 0)},
        {u"lightGrayColor"_s, QColor::fromRgbF(2.0f / 3, 2.0f / 3, 2.0f / 3)},
        {u"magentaColor"_s, QColor::fromRgbF(1, 0, 1)},
        {u"orangeColor"_s, QColor::fromRgbF(1, 0.5f, 0)},
        {u"purpleColor"_s, QColor::fromRgbF(0.5f, 0, 0.5f)},
        {u"redColor"_s, QColor::fromRgbF(1, 0, 0)},
        {u"whiteColor"_s, QColor::fromRgbF(1, 1, 1)},
        {u"yellowColor"_s, QColor::fromRgbF(1, 1, 0)},
        {u"systemBlueColor"_s, QColor(0, 122, 255)},
        {u"systemBrownColor"_s, QColor(162, 132, 94)},
        {u"systemGrayColor"_s, QColor(142, 142, 147)},
        {u"systemGreenColor"_s, QColor(40, 205, 65)},
        {u"systemOrangeColor"_s, QColor(255, 149, 0)},
        {u"systemPinkColor"_s, QColor(255, 45, 85)},
        {u"systemPurpleColor"_s, QColor(175, 82, 222)},
        {u"systemRedColor"_s, QColor(255, 59, 48)},
        {u"systemYellowColor"_s, QColor(255, 204, 0)},
    };
    // An unknown name gives a default QColor, which is invalid; colorForClassWithName relies on
    // that to fall back to black.
    return colours.value(name);
}

// For a login name of "guest", "~/Logs/%U.rtf" becomes the home folder followed by
// "/Logs/guest.rtf". A "~" further along stays as it is, and so does a second "%U".
QString QKFileLogger::resolvedLogFilePath(const QString& path)
{
    QString resolved = path;
    if (resolved.startsWith(u'~'))
        resolved = QDir::homePath() + resolved.mid(1);
    if (const qsizetype user = resolved.indexOf(u"%U"_s); user >= 0)
        resolved.replace(user, 2, loginName().value_or(u"<unknown user>"_s));
    return resolved;
}

void QKFileLogger::logComposed(const QString& message, const QString& className)
{
    if (const std::shared_ptr<QKFileLogger> logger = defaultFileLogger())
        logger->logMessage(message, className);
}

std::shared_ptr<QKFileLogger> QKFileLogger::defaultFileLogger()
{
    bool made = false;
    // The lambda runs only when there is no instance yet, so made tells this call whether it
    // created the logger.
    std::shared_ptr<QKFileLogger> logger = velmor::sharedInstanceOf<QKFileLogger>([&made] {
        auto fresh = std::make_shared<QKFileLogger>();
        const std::optional<QString> path = velmor::Bundle::mainBundle()->pathForResource(u"QKFileLogConfiguration"_s, u"plist"_s);
        // Without the resource the path is null and the configuration counts as empty, so the
        // logger exists all the same.
        fresh->initWithLoggerConfigurationFileAtPath(path.value_or(QString()));
        made = true;
        return fresh;
    });
    // Logged outside the making, which holds the shared instance's lock: the line is
    // written through this very logger.
    if (made)
        logClass(typeid(QKFileLogger), "defaultFileLogger", u"new instance started at %@", velmor::Value(velmor::Date::now()));
    return logger;
}
