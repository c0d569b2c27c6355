/*
 * Checks a dictionary that is shared by pointer, copied on request and read through snapshots.
 * Changes made through one owner reach the others and the registered observers, while copies and
 * snapshots keep their own contents. The last test replaces the contents on one thread while
 * another takes snapshots.
 */
#include "core/mutable_dictionary.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <thread>

using velmor::Dictionary;
using velmor::MutableDictionary;
using velmor::Value;

TEST(MutableDictionary, OwnersSharingOneObjectSeeEachOthersChanges)
{
    auto config = MutableDictionary::create({{QStringLiteral("name"), Value(QStringLiteral("Office"))}});
    // Copies the pointer, not the contents, unlike mutableCopy() below.
    auto sameObject = config;
    sameObject->setValue(QStringLiteral("server"), Value(QStringLiteral("pbx")));
    EXPECT_EQ(config->value(QStringLiteral("server")), Value(QStringLiteral("pbx")));

    auto copy = config->mutableCopy();
    copy->setValue(QStringLiteral("name"), Value(QStringLiteral("Home")));
    EXPECT_EQ(config->value(QStringLiteral("name")), Value(QStringLiteral("Office")));
}

TEST(MutableDictionary, NullValueRemovesTheKeyAndSnapshotsStayFrozen)
{
    auto config = MutableDictionary::create();
    config->setValue(QStringLiteral("isActive"), Value(true));
    const Dictionary before = config->snapshot();
    // A null value is not stored: the key itself goes away, while the snapshot taken earlier keeps
    // it.
    config->setValue(QStringLiteral("isActive"), Value());
    EXPECT_FALSE(config->contains(QStringLiteral("isActive")));
    EXPECT_TRUE(before.contains(QStringLiteral("isActive")));
}

TEST(MutableDictionary, ObserversHearEveryChangeUntilRemoved)
{
    auto config = MutableDictionary::create();
    QStringList heard;
    const int id = config->addChangeObserver([&](const QString& key) { heard << key; });
    config->setValue(QStringLiteral("a"), Value(1));
    // Replacing everything is reported once, with a null key instead of a key name, hence the
    // QString() in the expected list.
    config->setDictionary({});
    config->removeChangeObserver(id);
    config->setValue(QStringLiteral("b"), Value(2));
    EXPECT_EQ(heard, (QStringList{QStringLiteral("a"), QString()}));
}

TEST(MutableDictionary, ReadersOnOtherThreadsAlwaysSeeAWholeDictionary)
{
    auto config = MutableDictionary::create();
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            const Dictionary d = config->snapshot();
            // Both keys always get the same number, and both are missing at first, so a difference
            // such as 5 and 4 means a half-replaced dictionary.
            if (d.value(QStringLiteral("a")) != d.value(QStringLiteral("b")))
                ++torn;
        }
    });
    for (int i = 0; i < 2000; ++i)
        config->setDictionary({{QStringLiteral("a"), Value(i)}, {QStringLiteral("b"), Value(i)}});
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}
