// Symbolic links where the settings file and the history files belong, on real files:
// the user's dotfiles links are followed; links that lead where another user could have
// had a hand are left as they are, neither read, moved nor written over.

#include "core/property_list.h"
#include "core/stored_file.h"
#include "core/user_defaults.h"
#include "file_contents.h"
#include "log_capture.h"
#include "test_environment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace velmor::test {
namespace {

// Gives each case a small folder tree of its own with a link where the settings file belongs, then
// runs UserDefaults and after it StoredFile through links to the same target. LinkCase::make
// builds the tree through Place and returns the file the link finally leads to; the test compares
// that file, the links and the log before and after. A followed link must let both reach the
// target and stay a link; a refused one must leave the target as it was and log one line for each
// of the two.
const QString kDomain = QStringLiteral("org.example.velmor-links");
constexpr uid_t kAttacker = 65534; // nobody

// One case's folders: a home with its configuration folder, where the settings link
// stands, and whatever the case puts beside it.
class Place {
public:
    explicit Place(const QString& root)
        : m_root(root)
    {
        folder(QStringLiteral("home"), 0755);
        folder(QStringLiteral("home/.config"), 0700);
    }

    QString path(const QString& name) const { return m_root + u'/' + name; }
    QString configFolder() const { return path(QStringLiteral("home/.config")); }
    QString settingsPath() const { return configFolder() + u'/' + kDomain + QStringLiteral(".plist"); }

    // Only the last folder gets the mode and owner. Parents that mkpath has to make keep the
    // default mode, so a case that depends on a parent's mode must name that parent in a call of
    // its own.
    QString folder(const QString& name, mode_t mode, std::optional<uid_t> owner = std::nullopt) const
    {
        const QString at = path(name);
        EXPECT_TRUE(QDir().mkpath(at));
        own(at, mode, owner);
        return at;
    }
    QString file(const QString& name, const QByteArray& bytes, mode_t mode, std::optional<uid_t> owner = std::nullopt) const
    {
        const QString at = path(name);
        writeFile(at, bytes);
        own(at, mode, owner);
        return at;
    }
    // The target is stored as given. A relative one is resolved from the folder holding the link,
    // not from m_root: ../dotfiles/velmor.plist in home/.config leads to
    // home/dotfiles/velmor.plist.
    void link(const QString& target, const QString& name) const
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path(name)).constData()), 0) << name.toStdString();
    }
    void linkSettings(const QString& target) const { link(target, QStringLiteral("home/.config/") + kDomain + QStringLiteral(".plist")); }

    // Everything under the case's folders that was moved aside.
    QStringList movedAside() const
    {
        QStringList found;
        // Hidden is needed to reach what lies in .config, and System to list links that dangle.
        // Without FollowSymlinks the walk stays inside the case's own tree.
        QDirIterator it(m_root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString entry = it.next();
            if (entry.contains(QStringLiteral(".corrupt-")))
                found.append(entry);
        }
        return found;
    }

private:
    static void own(const QString& at, mode_t mode, std::optional<uid_t> owner)
    {
        if (owner) {
            EXPECT_EQ(::lchown(QFile::encodeName(at).constData(), *owner, static_cast<gid_t>(-1)), 0) << at.toStdString();
        }
        // Creation modes are narrowed by the umask, so chmod sets them exactly; 0777 and 01777
        // could otherwise lose their write bits for others.
        EXPECT_EQ(::chmod(QFile::encodeName(at).constData(), mode), 0) << at.toStdString();
    }

    QString m_root;
};

QByteArray settingsWith(const char* server)
{
    return PropertyList::writeXml(Value(Dictionary{{"LDAPServer", server}}));
}

const QByteArray kAttackersSettings = settingsWith("ldap.attacker.example");
const QByteArray kUsersSettings = settingsWith("ldap.example.com");

// make runs on a fresh Place and returns the path with the links on the way resolved; the file
// there need not exist. followed is the verdict expected for reading and saving alike.
struct LinkCase {
    const char* what;
    bool needsAttacker; // builds files of another user: only root can
    // Builds the case and gives the file the settings link leads to.
    std::function<QString(const Place&)> make;
    bool followed;
};

const LinkCase kCases[] = {
    {"dotfiles: a relative link into the user's repository", false,
     [](const Place& p) {
         p.folder(QStringLiteral("home/dotfiles"), 0755);
         const QString target = p.file(QStringLiteral("home/dotfiles/velmor.plist"), kUsersSettings, 0644);
         p.linkSettings(QStringLiteral("../dotfiles/velmor.plist"));
         return target;
     },
     true},
    {"dotfiles: through the user's own linked folder", false,
     [](const Place& p) {
         p.folder(QStringLiteral("home/dotfiles/v2"), 0755);
         p.link(QStringLiteral("v2"), QStringLiteral("home/dotfiles/current"));
         const QString target = p.file(QStringLiteral("home/dotfiles/v2/velmor.plist"), kUsersSettings, 0600);
         p.linkSettings(p.path(QStringLiteral("home/dotfiles/current/velmor.plist")));
         return target;
     },
     true},
    {"dotfiles: a dangling link into the user's own folder", false,
     [](const Place& p) {
         p.folder(QStringLiteral("home/dotfiles"), 0700);
         // No file is made: the read finds nothing, and the first save has to create the file
         // behind the link.
         p.linkSettings(p.path(QStringLiteral("home/dotfiles/velmor.plist")));
         return p.path(QStringLiteral("home/dotfiles/velmor.plist"));
     },
     true},
    {"an attacker's file in an attacker's folder anyone may write", true,
     [](const Place& p) {
         p.folder(QStringLiteral("open"), 0777, kAttacker);
         const QString target = p.file(QStringLiteral("open/velmor.plist"), kAttackersSettings, 0644, kAttacker);
         p.linkSettings(target);
         return target;
     },
     false},
    {"an attacker's file in a sticky folder", true,
     [](const Place& p) {
         p.folder(QStringLiteral("tmp"), 01777);
         const QString target = p.file(QStringLiteral("tmp/velmor.plist"), kAttackersSettings, 0644, kAttacker);
         p.linkSettings(target);
         return target;
     },
     false},
    {"an attacker's file in a folder of root's", true,
     [](const Place& p) {
         p.folder(QStringLiteral("srv"), 0755, uid_t(0));
         // Only root can write to this folder, yet the file belongs to someone else, who can
         // change it in place: the folder does not make up for the file's owner.
         const QString target = p.file(QStringLiteral("srv/velmor.plist"), kAttackersSettings, 0644, kAttacker);
         p.linkSettings(target);
         return target;
     },
     false},
    {"an attacker's file in the user's own repository folder", true,
     [](const Place& p) {
         p.folder(QStringLiteral("home/dotfiles"), 0755);
         const QString target = p.file(QStringLiteral("home/dotfiles/velmor.plist"), kAttackersSettings, 0644, kAttacker);
         p.linkSettings(target);
         return target;
     },
     false},
    {"a dangling link into a sticky folder, where the attacker may create the file", false,
     [](const Place& p) {
         p.folder(QStringLiteral("drop"), 01777);
         // Nothing of another user has to exist here, so the case runs without root. The sticky
         // bit keeps others from removing files but not from creating one, so the empty place is
         // refused.
         p.linkSettings(p.path(QStringLiteral("drop/velmor.plist")));
         return p.path(QStringLiteral("drop/velmor.plist"));
     },
     false},
    {"a folder on the way swapped for a link to the attacker's folder", true,
     [](const Place& p) {
         p.folder(QStringLiteral("home/dotfiles"), 0755);
         p.folder(QStringLiteral("theirs"), 0755, kAttacker);
         const QString target = p.file(QStringLiteral("theirs/velmor.plist"), kAttackersSettings, 0644, kAttacker);
         p.link(p.path(QStringLiteral("theirs")), QStringLiteral("home/dotfiles/config"));
         // The link's own text stays inside the user's folders; only resolving config on the way
         // shows that it ends in theirs.
         p.linkSettings(QStringLiteral("../dotfiles/config/velmor.plist"));
         return target;
     },
     false},
};

// symLinkTarget gives an absolute path even for a relative link. The empty string for anything but
// a link makes a link replaced by a plain file show up in the later comparisons.
QString linkTarget(const QString& path)
{
    return QFileInfo(path).isSymLink() ? QFile::symLinkTarget(path) : QString();
}

TEST(PrivateLinksTest, TheUsersLinksAreFollowedAndOthersLeftAsTheyAre)
{
    QTemporaryDir root;
    int skipped = 0;
    int index = 0;
    for (const LinkCase& c : kCases) {
        SCOPED_TRACE(c.what);
        if (c.needsAttacker && ::geteuid() != 0) {
            ++skipped;
            continue;
        }
        const Place place(root.filePath(QString::number(index++)));
        const QString target = c.make(place);
        const QString linkedTo = linkTarget(place.settingsPath());
        ASSERT_FALSE(linkedTo.isEmpty());
        const QByteArray before = readFile(target);
        // Existence is kept beside the bytes: behind a refused dangling link, a file created empty
        // could be missed by comparing contents alone.
        const bool targetExisted = QFileInfo::exists(target);

        // The settings, read and saved twice.
        ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(place.configFolder()));
        LogCapture log;
        {
            UserDefaults defaults(kDomain);
            const Value server = defaults.objectForKey(QStringLiteral("LDAPServer"));
            defaults.setObject(QStringLiteral("Saved"), QStringLiteral("once"));
            const bool saved = defaults.synchronize();
            // A new value gives the second save something to write. Its result must match the
            // first, so a refusal lasts and a followed link still works once the target has been
            // rewritten.
            defaults.setObject(QStringLiteral("Saved"), QStringLiteral("twice"));
            EXPECT_EQ(defaults.synchronize(), saved);
            if (c.followed) {
                EXPECT_EQ(server, targetExisted ? Value("ldap.example.com") : Value());
                EXPECT_TRUE(saved);
                const std::optional<Value> stored = PropertyList::readFile(target);
                ASSERT_TRUE(stored && stored->isDictionary());
                EXPECT_EQ(stored->dictionary().value(QStringLiteral("Saved")), Value("twice"));
            } else {
                EXPECT_TRUE(server.isNull()) << server.description().toStdString();
                EXPECT_FALSE(saved);
            }
        }
        // The history files take the same way.
        const QByteArray beforeHistory = readFile(target);
        const QString historyPath = place.configFolder() + QStringLiteral("/history.plist");
        ASSERT_EQ(::symlink(QFile::encodeName(linkedTo).constData(), QFile::encodeName(historyPath).constData()), 0);
        // Both callbacks take any bytes, so the outcome depends on the link and not on the
        // content.
        StoredFile history(historyPath, [](const QByteArray&) { return true; });
        const std::optional<QByteArray> read = history.read([](const QByteArray& bytes) { return std::optional<QByteArray>(bytes); });
        const bool historySaved = history.write("history") && history.write("history");

        // This holds for followed links too: a save that renamed a new file over the link would
        // leave a plain file here and the target stale.
        EXPECT_EQ(linkTarget(place.settingsPath()), linkedTo);
        EXPECT_EQ(linkTarget(historyPath), linkedTo);
        EXPECT_EQ(place.movedAside(), QStringList());
        if (c.followed) {
            EXPECT_TRUE(log.captured().isEmpty()) << log.captured().join(u'\n').toStdString();
            EXPECT_EQ(read, std::optional<QByteArray>(beforeHistory));
            EXPECT_TRUE(historySaved);
            EXPECT_EQ(readFile(target), "history");
        } else {
            // One line for the settings, one for the history file, however often they save.
            const QStringList lines = log.captured();
            EXPECT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
            EXPECT_EQ(lines.filter(QStringLiteral("symbolic link that is not followed")).size(), 2) << lines.join(u'\n').toStdString();
            EXPECT_EQ(read, std::nullopt);
            EXPECT_FALSE(historySaved);
            EXPECT_EQ(QFileInfo::exists(target), targetExisted);
            EXPECT_EQ(readFile(target), before);
        }
    }
    // Skipping only after the loop lets the cases that need no other user run and count; a failure
    // among them still fails the test.
    if (skipped > 0)
        GTEST_SKIP() << skipped << " cases need files of another user, which only root can make";
}

} // namespace
} // namespace velmor::test
