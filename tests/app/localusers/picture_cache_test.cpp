/*
 * Runs the picture cache against a folder inside a private home directory, so every test starts
 * with a cache of its own. A picture is filed under the hash of its own bytes, and that tie is
 * tested in both directions: data is refused unless it matches its key, and a file is ignored once
 * it no longer does. A second cache object on the same folder plays a later run, as it shares only
 * the files with the first.
 */
#include "localusers/BJCache.h"
#include "localusers/BJHash.h"

#include "captured_stderr.h"
#include "file_contents.h"
#include "qt_printers.h"
#include "test_environment.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class PictureCacheTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cache.initWithPath(folder())); }
    QString folder() const { return home.cacheHome() + u"/pictures"_s; }

    velmor::test::PrivateHome home;
    BJCache cache;
    const QByteArray picture = QByteArray(5000, 'p') + "end";
    const QString key = BJHash::fullHashOfData(picture);
};

TEST_F(PictureCacheTest, StoresInMemoryAndOnDiskAndReadsBackInALaterRun)
{
    EXPECT_TRUE(QFileInfo(folder()).isDir());
    EXPECT_EQ(cache.dataForKey(key), std::nullopt);
    cache.setData(picture, key);
    EXPECT_EQ(cache.dataForKey(key), picture);
    EXPECT_EQ(velmor::test::readFile(folder() + u'/' + key), picture);
    const auto others = QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther;
    EXPECT_EQ(QFileInfo(folder() + u'/' + key).permissions() & others, 0);
    EXPECT_EQ(QFileInfo(folder()).permissions() & others, 0);

    BJCache later; // a new start of the service finds the file
    // The tilde has to resolve to the private home, which makes this the same folder that SetUp()
    // opened by its full path.
    ASSERT_TRUE(later.initWithPath(u"~/.cache/pictures"_s));
    EXPECT_EQ(later.path(), folder());
    EXPECT_EQ(later.dataForKey(key), picture);
    EXPECT_EQ(later.dataForKey(key), picture); // read from disk each time, never taken into memory
    QFile::remove(folder() + u'/' + key);
    EXPECT_EQ(later.dataForKey(key), std::nullopt);
}

TEST_F(PictureCacheTest, RefusesKeysAndDataThatDoNotMatch)
{
    velmor::test::CapturedStderr captured;
    cache.setData(picture, u""_s);
    EXPECT_TRUE(captured.text().contains(u"no key!"_s));

    const QString escapes = u"../../../../../../../../tmp/x"_s;
    cache.setData(picture, escapes);
    EXPECT_EQ(cache.dataForKey(escapes), std::nullopt);

    const QByteArray lie = "not the picture";
    cache.setData(lie, key);
    EXPECT_EQ(cache.dataForKey(key), std::nullopt);

    // Filed under its own correct hash, so that its size, one byte over the limit, is the only
    // ground for refusal.
    const QByteArray huge(BJCache::kMaxPictureBytes + 1, 'h');
    cache.setData(huge, BJHash::fullHashOfData(huge));
    EXPECT_EQ(cache.dataForKey(BJHash::fullHashOfData(huge)), std::nullopt);

    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{});
    EXPECT_FALSE(QFileInfo::exists(home.path() + u"/tmp/x"_s));
}

TEST_F(PictureCacheTest, ACorruptOrTruncatedFileIsIgnored)
{
    // Written past the cache, which holds nothing in memory yet, so the lookup has to judge the
    // file: 100 of 5003 bytes give another hash.
    velmor::test::writeFile(folder() + u'/' + key, picture.left(100));
    EXPECT_EQ(cache.dataForKey(key), std::nullopt);
    velmor::test::writeFile(folder() + u'/' + key, QByteArray(BJCache::kMaxPictureBytes + 10, 'z'));
    EXPECT_EQ(cache.dataForKey(key), std::nullopt);

    cache.setData(picture, key); // a good copy replaces it
    BJCache later;
    later.initWithPath(folder());
    EXPECT_EQ(later.dataForKey(key), picture);
}

} // namespace
