/*
 * Runs a TCP link from its reads and writes to its end and renewal. A finished read reaches
 * dataReceived(), which appends the bytes without over-long lines, lets the subclass hook take
 * lines and starts the next read. Appending and line taking share m_lineScan, a note of what was
 * already looked at, which is checked before a buffer change and renewed after it. An empty read
 * or a failed write ends in linkDied(), which rebuilds the link at once or counts a failed
 * attempt. Entering Idle or Failed closes the socket, so whatever must still be sent goes out
 * before that.
 */
#include "QKTelephony/QKTelephonyIPConnection.h"

#include "QKTelephony/QKTelephonyAscii_p.h"
#include "QKTelephony/QKTelephonyConnectionKeys.h"

#include "QKTelephony/QKTelephonyConnectionManager.h"
#include "QKTelephony/QKTelephonyConnectionState.h"
#include "QKTelephony/QKTelephonySettingsSecrets_p.h"
#include "QKTelephony/QKTelephonySettingsKeys.h"
#include "QKTelephony/QKTelephonyTraceKeys.h"
#include "QKTelephony/QKVelmorPlugin.h"

#include "foundation/QKLog.h"

#include "core/exception.h"
#include "core/user_defaults.h"

#include <netinet/in.h>
#include <sys/socket.h>

using namespace velmor::settings;
using namespace velmor::trace;

using namespace Qt::Literals::StringLiterals;

using qktelephony_detail::isAscii;

namespace {

const QString kIdle = QKTelephonyConnectionStateIdleName;
const QString kFailed = QKTelephonyConnectionStateFailedName;

// A carriage return does not end a line here; firstLineFromReadBuffer() strips it when a line feed
// follows.
bool isLineTerminator(char byte)
{
    return byte == '\n' || byte == '\0';
}

// The index of the first terminator at or after `from`; -1 when there is none.
qsizetype indexOfTerminator(QByteArrayView bytes, qsizetype from)
{
    for (qsizetype i = from; i < bytes.size(); ++i)
        if (isLineTerminator(bytes[i]))
            return i;
    return -1;
}

// The length of the unterminated line at the end of `bytes`.
qsizetype trailingLineLength(QByteArrayView bytes)
{
    // Walks back from the end, so the cost is the length of the unfinished line and not of the
    // whole buffer. "ab", a line feed and "cd" give 2; a buffer that ends with a terminator gives
    // 0.
    qsizetype start = bytes.size();
    while (start > 0 && !isLineTerminator(bytes[start - 1]))
        --start;
    return bytes.size() - start;
}

} // namespace

QKTelephonyIPConnection::QKTelephonyIPConnection() = default;

QKTelephonyIPConnection::~QKTelephonyIPConnection()
{
    QKLog::traceSelf(this, "~QKTelephonyIPConnection", TraceTelephonyConnections).logUsingFormat(u"deallocating connection %@"_s, this);
    stopReachabilityMonitoring();
    m_readObservation.reset();
    m_readToEndObservation.reset();
    // An exception that left a destructor would end the process, so the disconnect runs behind a
    // boundary. The qualified name states what holds anyway: overrides of a derived class are no
    // longer reached here.
    velmor::catchAtBoundary([this] { QKTelephonyIPConnection::disconnect(); });
    m_fileHandle.reset();
    m_readBuffer.reset();
    m_lastSentString.reset();
    m_serviceID.reset();
}

bool QKTelephonyIPConnection::initWithConfiguration(const velmor::MutableDictionary::Ptr& configuration,
                                                    const std::shared_ptr<QKVelmorPlugin>& plugin)
{
    // Taken from the argument, since the base initialiser has not run yet; a null configuration
    // logs an empty value.
    const velmor::Value configuredName = configuration ? configuration->value(QKTelephonyConnectionKey::name) : velmor::Value();
    QKLog::traceSelf(this, "initWithConfiguration", TraceTelephonyConnections).logUsingFormat(u"%@, %@"_s, configuredName, plugin);
    if (!QKTelephonyConnection::initWithConfiguration(configuration, plugin))
        return false;
    // Comes after the base initialiser, so a connection that the base declines is not watched.
    setUpReachabilityMonitoring();
    return true;
}

double QKTelephonyIPConnection::now() const
{
    return scheduler().now().secondsSinceReferenceDate;
}

std::int32_t QKTelephonyIPConnection::localPort() const
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(m_fileDescriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    // Port 5060 is 0x13C4; its two bytes read on a little-endian host as 0xC413, which is 50195.
    return address.sin_port; // as stored: network byte order
}

QByteArray QKTelephonyIPConnection::localAddress() const
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(m_fileDescriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return QByteArray(4, '\0');
    return QByteArray(reinterpret_cast<const char*>(&address.sin_addr), 4);
}

void QKTelephonyIPConnection::dataReceived(const velmor::FileHandleNotification& notification)
{
    // A notification from a handle that has since been dropped or replaced must not touch the
    // buffer of the present link.
    if (!m_fileHandle || notification.handle != m_fileHandle.get())
        return;
    const auto keepAlive = weak_from_this().lock(); // what runs below may let the connection go
    const std::optional<QString> connectionName = name();
    if (!notification.data) {
        QKLog::logSelf(this, "dataReceived").logAlways(true).logWithFormat(u"(%@) received nil data"_s, connectionName);
        return;
    }
    if (notification.data->isEmpty()) {
        QKLog::logSelf(this, "dataReceived")
            .logAlways(true)
            .logWithFormat(u"(%@) received a data item with zero length - connection died. Will try to reconnect."_s, connectionName);
        // The peer has closed its end. linkDied() may already have built a new link, so nothing of
        // the old one is used after it and no further read is started here.
        linkDied();
        return;
    }
    appendReceivedBytes(*notification.data);
    handleReceivedData();
    // The hook may have disconnected (no handle) or connected anew (a new handle, reading).
    if (m_fileHandle)
        m_fileHandle->readInBackgroundAndNotify();
}

// A subclass may have changed the buffer since the scan was noted.
void QKTelephonyIPConnection::checkLineScan()
{
    // A moved or shrunken buffer makes the noted offset meaningless, so the next scan starts at
    // the first byte. A buffer that only grew keeps the offset: noted at size 10 with offset 10
    // and now 15 bytes long, it is scanned from byte 10.
    if (!m_readBuffer || m_readBuffer->constData() != m_lineScan.bytes || m_readBuffer->size() < m_lineScan.size) {
        forgetLineScan();
        return;
    }
    if (m_readBuffer->size() != m_lineScan.size)
        m_lineScan.tail = -1; // appended to at its end: the bytes scanned are still there
}

void QKTelephonyIPConnection::noteLineScan()
{
    // Needed after each change made to the buffer here, as an append may move the bytes and a
    // removal shrinks them. Without it the next checkLineScan() would take the change for a
    // foreign one and discard what is known.
    m_lineScan.bytes = m_readBuffer ? m_readBuffer->constData() : nullptr;
    m_lineScan.size = m_readBuffer ? m_readBuffer->size() : -1;
}

void QKTelephonyIPConnection::forgetLineScan()
{
    m_lineScan = LineScan{};
}

// Lines are bounded here, as their bytes arrive, so that no split of the bytes into reads
// lets a part of an over-long line through as a line of its own.
void QKTelephonyIPConnection::appendReceivedBytes(QByteArrayView data)
{
    if (!m_readBuffer)
        m_readBuffer = QByteArray();
    checkLineScan();
    QByteArray& buffer = *m_readBuffer;
    // The noted tail saves the walk back through a long unfinished line on each read.
    qsizetype tail = m_lineScan.tail >= 0 ? m_lineScan.tail : trailingLineLength(buffer);
    if (buffer.size() - tail > kMaximumReadBufferSize) {
        // The subclass left complete lines behind: they go, the line under way stays.
        QKLog::logSelf(this, "dataReceived")
            .logAlways(true)
            .logWithFormat(u"(%@) %lld received bytes were not consumed - discarding them"_s, name(),
                           static_cast<long long>(buffer.size() - tail));
        // The offset counted from the start of the bytes removed here, so it goes back to 0 and
        // the remaining tail is looked at afresh.
        buffer.remove(0, buffer.size() - tail);
        m_lineScan.offset = 0;
        m_lineScan.offsetNonAscii = false;
    }
    // Each pass handles one line or a piece of one. For "ab", a line feed and "cd", the first pass
    // takes three bytes and leaves tail at 0; the second finds no terminator, takes two bytes and
    // leaves tail at 2.
    for (qsizetype position = 0; position < data.size();) {
        const qsizetype terminator = indexOfTerminator(data, position);
        const qsizetype next = terminator < 0 ? data.size() : terminator + 1;
        if (m_discardingOverlongLine) {
            // The terminator of the over-long line is dropped with it, so no empty line is left in
            // its place; the byte after it starts a normal line.
            m_discardingOverlongLine = terminator < 0;
            position = next;
            continue;
        }
        const qsizetype length = (terminator < 0 ? data.size() : terminator) - position;
        // Counts the part from earlier reads too, without the terminator. A line of exactly
        // 1,048,576 bytes passes; 1,048,000 held bytes and 1,000 new ones do not.
        if (tail + length > kMaximumReadBufferSize) {
            QKLog::logSelf(this, "dataReceived")
                .logAlways(true)
                .logWithFormat(u"(%@) a received line is longer than %lld bytes - discarding it"_s, name(),
                               static_cast<long long>(kMaximumReadBufferSize));
            // With complete lines still in front, the offset belongs to the first of those and
            // stays valid.
            if (tail == buffer.size()) { // what the scan knows was about this line
                m_lineScan.offset = 0;
                m_lineScan.offsetNonAscii = false;
            }
            // Removes only the held beginning of this line; complete lines before it stay for the
            // subclass.
            buffer.chop(tail);
            tail = 0;
            // When the terminator came in this same read the line is over, and the next one is
            // kept again.
            m_discardingOverlongLine = terminator < 0;
            position = next;
            continue;
        }
        buffer.append(data.sliced(position, next - position));
        tail = terminator < 0 ? tail + length : 0;
        position = next;
    }
    m_lineScan.tail = tail;
    noteLineScan();
}

void QKTelephonyIPConnection::linkDied()
{
    // Measured before the disconnect, whose callbacks may take time or build a new link.
    const bool shortLived = now() - m_linkBuiltAt < kShortLivedLinkSeconds;
    disconnect();
    setConnectionStateToStateWithName(kIdle);
    setCallState(0);
    handleClosingOfConnection();
    if (!shortLived) {
        m_shortLivedLinksInARow = 0;
        buildConnection();
        return;
    }
    // With no retry to come, this link is not counted as a failed attempt.
    if (!isActive() || !shouldAutoConnect() || !canConnect()) {
        buildConnection(); // declines, with its own log line
        return;
    }
    // A server that accepts and closes at once must not keep this thread reconnecting:
    // such a link counts as a failed attempt, and the retries follow their schedule.
    ++m_shortLivedLinksInARow;
    QKLog::logSelf(this, "linkDied")
        .logAlways(true)
        .logWithFormat(u"(%@) the server closed the link right after it was built - counted as failed attempt #%lld"_s, name(),
                       static_cast<long long>(m_shortLivedLinksInARow));
    // Replaces the attempt count by the number of short-lived links before this one: the third in
    // a row sets it to 2.
    m_unsuccessfulConnectionAttempts = m_shortLivedLinksInARow - 1;
    connectionFailed();
}

void QKTelephonyIPConnection::connectionClosed(const velmor::FileHandleNotification& notification)
{
    // Only the closing of the present link is reported; the link itself is neither dropped nor
    // rebuilt here.
    if (!m_fileHandle || notification.handle != m_fileHandle.get())
        return;
    const auto keepAlive = weak_from_this().lock();
    QKLog::logSelf(this, "connectionClosed").logAlways(true).logWithFormat(u"(%@)"_s, name());
    handleClosingOfConnection();
}

void QKTelephonyIPConnection::writeString(const QString& string)
{
    const auto keepAlive = weak_from_this().lock();
    const std::optional<QString> connectionName = name();
    // The request may repeat a secret of the settings. Masking walks the settings, so
    // only a line that is written pays for it.
    const auto masked = [&] { return qktelephony_detail::withSettingsSecretsMasked(string, configurationSnapshot().get()); };
    if (!isConnected()) {
        const QKLog::Traced traced =
            QKLog::logSelf(this, "writeString").logAlways(true).forAnyTraceKeyOf({TraceOutboundCalls, TraceTelephonyConnections});
        if (traced.passed())
            traced.logUsingFormat(
                u"(%@) string to write: '%@' --> NOT written because connection is not connected. Will try to reconnect."_s, connectionName,
                masked());
        buildConnection();
        return;
    }
    if (const QKLog::Traced traced = QKLog::traceSelf(this, "writeString", TraceOutboundCalls); traced.passed())
        traced.logUsingFormat(u"(%@) string to write: '%@'"_s, connectionName, masked());
    try {
        // A text without an ASCII form has no bytes to write.
        writeData(isAscii(string) ? string.toLatin1() : QByteArray());
        // Reached only when writeData() returned, so after a failed write the previous text stays
        // the last one sent.
        setLastSentString(string);
    } catch (const std::exception&) {
        // writeData() has logged the failure and left the link idle.
    }
    QKLog::traceSelf(this, "writeString", TraceOutboundCalls).logUsingFormat(u"(%@) method completed"_s, connectionName);
}

void QKTelephonyIPConnection::writeData(const QByteArray& data)
{
    const std::optional<QString> connectionName = name();
    QKLog::traceSelf(this, "writeData", TraceOutboundCalls)
        .logUsingFormat(u"(%@) %d bytes of data to write"_s, connectionName, static_cast<int>(data.size()));
    try {
        // The local copy keeps the handle alive for the whole write even if the member is reset
        // meanwhile. Without a handle nothing is written and nothing is raised.
        if (const std::shared_ptr<velmor::FileHandle> handle = m_fileHandle)
            handle->writeData(data);
    } catch (const velmor::Exception& e) {
        // linkDied() reports the closing, and a listener may then release the connection while
        // this method still needs it.
        const auto keepAlive = weak_from_this().lock();
        // Idle first: the link is gone, so the disconnect below neither writes to it (the
        // stop of line monitoring would fail here again) nor waits for it.
        setConnectionStateToStateWithName(kIdle);
        setCallState(0);
        QKLog::logSelf(this, "writeData")
            .logAlways(true)
            .logWithFormat(u"(%@) writeData failed - %@: %@"_s, connectionName, e.name(), e.reason());
        // A link that takes no more bytes is as dead as one the peer closed; left idle, the
        // connection would miss every call until something else wrote.
        linkDied();
        // By now linkDied() has finished, so a caller that catches this may already find a new
        // link in place.
        throw;
    }
    QKLog::traceSelf(this, "writeData", TraceOutboundCalls).logUsingFormat(u"(%@) method completed"_s, connectionName);
}

void QKTelephonyIPConnection::setReadBuffer(const QByteArray& data)
{
    // Copies the bytes, so the buffer shares no storage with the caller's array. The scan is
    // forgotten explicitly because new contents could have the same address and size as the old.
    m_readBuffer = QByteArray(data.constData(), data.size());
    forgetLineScan();
}

bool QKTelephonyIPConnection::serverResponseIndicatesError(const velmor::Value&)
{
    return false;
}

void QKTelephonyIPConnection::handleReceivedData() {}

QString QKTelephonyIPConnection::keyOfHostUsedForReachabilityMonitoring() const
{
    return QKTelephonyConnectionKey::server;
}

std::optional<QString> QKTelephonyIPConnection::lastSentString() const
{
    return m_lastSentString;
}

void QKTelephonyIPConnection::setLastSentString(const std::optional<QString>& lastSentString)
{
    m_lastSentString = lastSentString;
}

// Scans on from the noted offset. If "AB" arrives first, the call notes offset 2 and returns null;
// after "C", a carriage return and a line feed it resumes at byte 2, returns "ABC" and removes
// five bytes. An empty line gives an empty string, not null, so callers must loop until null and
// not until empty.
std::optional<QString> QKTelephonyIPConnection::firstLineFromReadBuffer()
{
    if (!m_readBuffer || m_readBuffer->isEmpty())
        return std::nullopt;
    checkLineScan();
    for (;;) {
        const char* bytes = m_readBuffer->constData();
        const qsizetype size = m_readBuffer->size();
        // The part before the offset was looked at by an earlier call that found no
        // complete line: only what arrived since is looked at.
        qsizetype end = std::min(m_lineScan.offset, size);
        // Carries over the verdict on the bytes that are skipped, as an earlier call may have met
        // a non-ASCII byte in them.
        bool nonAscii = m_lineScan.offsetNonAscii;
        for (; end < size && !isLineTerminator(bytes[end]); ++end)
            nonAscii = nonAscii || static_cast<unsigned char>(bytes[end]) > 0x7F;
        if (end == size) {
            m_lineScan.offset = size;
            m_lineScan.offsetNonAscii = nonAscii;
            noteLineScan();
            return std::nullopt;
        }
        qsizetype length = end;
        // A carriage return before a NUL byte is not dropped and stays part of the line.
        if (bytes[end] == '\n' && length > 0 && bytes[length - 1] == '\r')
            --length;
        std::optional<QString> line;
        // Converted before the removal below, since `bytes` points into the buffer.
        if (!nonAscii)
            line = QString::fromLatin1(bytes, length);
        m_readBuffer->remove(0, end + 1); // from the front: the bytes stay where they are
        m_lineScan.offset = 0;
        m_lineScan.offsetNonAscii = false;
        // Otherwise the tail stays as noted: taking bytes from the front does not change the
        // unfinished line at the end.
        if (m_readBuffer->isEmpty())
            m_lineScan.tail = 0;
        noteLineScan();
        if (line)
            return line;
        QKLog::logSelf(this, "firstLineFromReadBuffer")
            .logAlways(true)
            .logWithFormat(u"(%@) a received line of %lld bytes holds a byte outside 7-bit ASCII - discarding it"_s, name(),
                           static_cast<long long>(length));
    }
}

bool QKTelephonyIPConnection::loggedIn() const
{
    return m_loggedIn;
}

void QKTelephonyIPConnection::setLoggedIn(bool loggedIn)
{
    m_loggedIn = loggedIn;
    QKLog::traceSelf(this, "setLoggedIn", TraceTelephonyConnections)
        .logUsingFormat(u"(%@) loggedIn = %@."_s, name(), loggedIn ? u"YES"_s : u"NO"_s);
}

bool QKTelephonyIPConnection::needsReconnectForChangedConfiguration()
{
    if (QKTelephonyConnection::needsReconnectForChangedConfiguration())
        return true;
    const velmor::MutableDictionary::Ptr edited = displayConfiguration();
    const velmor::MutableDictionary::Ptr live = configuration();
    for (const QLatin1StringView key : {QKTelephonyConnectionKey::server, QKTelephonyConnectionKey::port}) {
        // A key that the edited copy lacks asks for a reconnect even when the live configuration
        // lacks it too.
        if (!edited || !edited->contains(key))
            return true;
        if (!(edited->value(key) == (live ? live->value(key) : velmor::Value())))
            return true;
    }
    return false;
}

bool QKTelephonyIPConnection::disconnect()
{
    // Stopping the monitors or reporting the closing may release the last outside reference while
    // this method runs. In the destructor the lock gives null.
    const auto keepAlive = weak_from_this().lock();
    const bool connected = isConnected();
    QKLog::traceSelf(this, "disconnect", TraceTelephonyConnections).logUsingFormat(u"isConnected=%d"_s, connected ? 1 : 0);
    // Must precede the change to Idle, which closes the socket that the stop request would need.
    if (connected && velmor::UserDefaults::standard().boolForKey(QString(StopMonitorsOnDisconnecting)))
        monitorStop();
    setConnectionStateToStateWithName(kIdle);
    setCallState(0);
    // Comes last, so listeners find the connection idle with call state 0. It runs even when there
    // was no link to close.
    handleClosingOfConnection();
    return true;
}

void QKTelephonyIPConnection::dropLink()
{
    m_readObservation.reset();
    m_readToEndObservation.reset();
    m_fileHandle.reset(); // closes the socket
    // A half-received line must not be joined to the first bytes of the next link.
    m_readBuffer.reset();
    forgetLineScan();
    // Left set, it would swallow the start of the next link's data up to the first terminator.
    m_discardingOverlongLine = false;
}

void QKTelephonyIPConnection::setConnectionStateToStateWithName(const QString& stateName)
{
    QKLog::traceSelf(this, "setConnectionStateToStateWithName", TraceTelephonyConnections)
        .logUsingFormat(u"QKTelephonyIPConnection (%@), new connection state=%@"_s, name(), stateName);
    // The link goes before the base class records the state, so code that reacts to the new state
    // already finds no handle and no buffered lines.
    if (stateName == kIdle || stateName == kFailed)
        dropLink();
    QKTelephonyConnection::setConnectionStateToStateWithName(stateName);
}

std::optional<QString> QKTelephonyIPConnection::serviceID() const
{
    return m_serviceID;
}

void QKTelephonyIPConnection::setServiceID(const std::optional<QString>& serviceID)
{
    m_serviceID = serviceID;
}

void QKTelephonyIPConnection::systemWillSleep()
{
    QKLog::traceSelf(this, "systemWillSleep", TraceSleep).logUsingFormat(u""_s);
    // Closes the link in an orderly way before the sleep; systemWokeUp() connects again.
    disconnect();
}

void QKTelephonyIPConnection::systemWokeUp()
{
    QKLog::traceSelf(this, "systemWokeUp", TraceSleep).logUsingFormat(u""_s);
    // An inactive connection stays closed, and one that already has a link keeps it.
    if (!isActive() || m_fileHandle)
        return;
    // Failures from before the sleep say nothing about the network after it, so the counts start
    // anew: the next short-lived link is the first in its row again.
    m_requiresConfigurationChange = false;
    m_unsuccessfulConnectionAttempts = 0;
    m_shortLivedLinksInARow = 0;
    connectTelephonyConnection();
}
