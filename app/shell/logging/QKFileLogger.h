#pragma once

// QKFileLogger: a debugging logger that writes messages, coloured by the class that sends
// them, into one RTF document. Nothing in the program calls it; a developer adds calls
// while hunting a fault and reads the document in a word processor.
//
// Its configuration is the main bundle's resource "QKFileLogConfiguration.plist", a
// dictionary:
//   GlobalLogFlag        "YES" (exactly) lets classes without an entry of their own log
//   ClassConfigurations  class name -> { LogFlag: "YES" to log, ColorSelector: a colour
//                        name such as "redColor" or "systemBlueColor" }
//   LogFilePath          the document; a leading "~" is the home folder, the first "%U"
//                        the user's login name
//
// Every message rewrites the whole document, atomically, readable by the user alone; a
// failed write is not reported. Main thread only.

#include "shell/logging/RtfDocument.h"

#include "core/format.h"
#include "core/object.h"
#include "core/value.h"

#include <QColor>
#include <QString>

#include <memory>
#include <typeinfo>

class QKFileLogger : public velmor::Object {
public:
    QKFileLogger();
    ~QKFileLogger() override;

    // Reads the configuration dictionary at `path` and goes on as the next initialiser.
    bool initWithLoggerConfigurationFileAtPath(const QString& path);
    // Keeps the flag and the class entries, resolves the path and loads the document
    // found there (an empty one when there is none).
    bool initWithGlobalLogFlag(bool globalLogFlag, const velmor::Dictionary& classConfigurations, const QString& logFilePath);

    // When the class may log: a line feed and the message, in the class's colour, go to
    // the end of the document, which is then written.
    void logMessage(const QString& message, const QString& className);
    bool shouldWriteLogForClassWithName(const QString& className) const;
    // The colour the class's ColorSelector names; black without one.
    QColor colorForClassWithName(const QString& className) const;

    // "-[(Class *)0x... method], " (an object) or "+[Class method], " (a class) and the
    // formatted message, handed to the shared logger under the class's name.
    template <class... A>
    static void logSelf(const velmor::Object* instance, const char* method, QStringView format, const A&... args)
    {
        const QString className = instance ? instance->className() : QStringLiteral("nil");
        logComposed(velmor::format(u"%@[(%@ *)%p %@], ", QStringLiteral("-"), className, static_cast<const void*>(instance),
                                   QString::fromUtf8(method)) +
                        velmor::format(format, args...),
                    className);
    }
    template <class... A>
    static void logClass(const std::type_info& type, const char* method, QStringView format, const A&... args)
    {
        const QString className = velmor::Object::classNameFor(type);
        logComposed(velmor::format(u"%@[%@ %@], ", QStringLiteral("+"), className, QString::fromUtf8(method)) +
                        velmor::format(format, args...),
                    className);
    }

    // The shared logger, made from the configuration resource on first use.
    static std::shared_ptr<QKFileLogger> defaultFileLogger();

    const RtfDocument& log() const { return m_log; }
    bool globalLogFlag() const { return m_globalLogFlag; }
    const velmor::Dictionary& classConfigs() const { return m_classConfigs; }
    const QString& logFilePath() const { return m_logFilePath; }

    // The colour of a colour name as ColorSelector gives it; invalid when it names none.
    static QColor colorForSelectorName(const QString& name);
    // The path with "~" and "%U" resolved.
    static QString resolvedLogFilePath(const QString& path);

private:
    static void logComposed(const QString& message, const QString& className);

    RtfDocument m_log;
    bool m_globalLogFlag = false;
    velmor::Dictionary m_classConfigs;
    QString m_logFilePath;
};
