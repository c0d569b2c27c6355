/*
 * Keeps pictures under the SHA-1 of their content, so the key serves both as file name and as test
 * of the bytes. Storing checks the key, then size and hash, before anything reaches disk or
 * memory. Reading tries memory first, then puts the file's bytes through the same tests.
 * initWithPath must run before either, as it sets the folder they build paths from.
 */
#include "localusers/BJCache.h"

#include "localusers/BJHash.h"

#include "core/atomic_write.h"
#include "core/folder_creation.h"
#include "core/library_folders.h"
#include "foundation/QKLog.h"
#include "foundation/process_info.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

#ifndef VELMOR_PICTURE_CACHE_IDENTIFIER
#define VELMOR_PICTURE_CACHE_IDENTIFIER "org.velmor.Velmor"
#endif

namespace {

// Only "~" alone or before a slash is expanded: with the home folder /home/u, "~/a//b/" becomes
// /home/u/a/b, while "~x" stays as it is.
QString standardized(const QString& path)
{
    QString expanded = path;
    if (expanded == u"~"_s || expanded.startsWith(u"~/"_s))
        expanded = velmor::LibraryFolders::homeFolder() + expanded.mid(1);
    return QDir::cleanPath(expanded);
}

} // namespace

bool BJCache::initWithPath(const QString& path)
{
    m_path = standardized(path);
    m_dictionary.clear();
    if (!QFileInfo::exists(m_path))
        velmor::createFolderChain(m_path, velmor::kPrivateFolderMode);
    return true;
}

void BJCache::setData(const QByteArray& data, const QString& key)
{
    if (key.isEmpty()) {
        QKLog::logSelf(this, "setData").logAlways(true).log(u"no key!"_s);
        return;
    }
    if (!BJHash::isWellFormedFullHash(key)) {
        QKLog::logSelf(this, "setData").logAlways(true).logWithFormat(u"not a picture hash, not stored: %@"_s, key.left(64));
        return;
    }
    if (data.size() > kMaxPictureBytes || BJHash::fullHashOfData(data) != key) {
        QKLog::logSelf(this, "setData")
            .logAlways(true)
            .logWithFormat(u"data of %ld bytes does not match the hash %@, not stored"_s, static_cast<long>(data.size()), key);
        // The key's earlier memory entry goes too; a file already on disk stays.
        m_dictionary.remove(key);
        return;
    }
    // A failed write is not reported: the memory part still holds the picture.
    velmor::writeFileAtomically(m_path + u'/' + key, data, QFile::ReadOwner | QFile::WriteOwner);
    m_dictionary.insert(key, data);
}

std::optional<QByteArray> BJCache::dataForKey(const QString& key) const
{
    if (const auto it = m_dictionary.constFind(key); it != m_dictionary.cend())
        return *it;
    if (!BJHash::isWellFormedFullHash(key))
        return std::nullopt;
    QFile file(m_path + u'/' + key);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPictureBytes)
        return std::nullopt;
    // Asks for one byte more than allowed, so that a file that grew after the size check shows up
    // as too large instead of being cut to the limit.
    QByteArray content = file.read(kMaxPictureBytes + 1);
    if (content.size() > kMaxPictureBytes || BJHash::fullHashOfData(content) != key)
        return std::nullopt; // cut short or damaged: fetched again
    return content;
}

QString BJCache::defaultFolder()
{
    const QString caches =
        velmor::LibraryFolders::path(velmor::LibraryFolder::Caches, velmor::LibraryDomain::User, QKFoundation::appSpecificLibrarySubpath())
            .value_or(QString());
    return caches + u"/"_s + QStringLiteral(VELMOR_PICTURE_CACHE_IDENTIFIER) + u".userpictures"_s;
}
