/*
 * Checks the class registry, which links class names with types in both directions. The macros
 * below run during static initialisation and fill the registry that ClassRegistry::shared()
 * returns, so these names are known before the first test starts. The tests then create objects by
 * name, ask for names by type, and load a shared object that adds a further class to the same
 * registry. The duplicate-name test uses a registry of its own, so the shared one keeps its
 * entries.
 */
#include "core/class_registry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace registry_test {

class Phone : public velmor::Object {};
class DeskPhone : public Phone {};
class AbstractLine : public velmor::Object {
public:
    virtual void dial() = 0;
};
class Renamed : public velmor::Object {};
// Left out of the registrations below so that the tests can see what a class without a registered
// name reports.
class Unregistered : public velmor::Object {};

} // namespace registry_test

VELMOR_REGISTER_CLASS(registry_test::Phone);
VELMOR_REGISTER_CLASS(registry_test::DeskPhone);
VELMOR_REGISTER_CLASS(registry_test::AbstractLine);
VELMOR_REGISTER_CLASS_AS(registry_test::Renamed, "QKRenamedClass");

namespace velmor {
namespace {

using namespace registry_test;

TEST(ClassRegistryTest, CreatesRegisteredClassesByName)
{
    struct Case {
        QString name;
        bool registered;
        bool creatable;
        bool isPhone;
    };
    const Case cases[] = {
        {QStringLiteral("Phone"), true, true, true},
        {QStringLiteral("DeskPhone"), true, true, true},
        {QStringLiteral("QKRenamedClass"), true, true, false},
        {QStringLiteral("AbstractLine"), true, false, false}, // known by name, not creatable
        {QStringLiteral("Renamed"), false, false, false},     // registered under its given name only
        {QStringLiteral("registry_test::Phone"), false, false, false},
        {QStringLiteral("NoSuchClass"), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(ClassRegistry::shared().contains(c.name), c.registered);
        const std::shared_ptr<Object> object = ClassRegistry::shared().create(c.name);
        ASSERT_EQ(object != nullptr, c.creatable);
        if (!object)
            continue;
        EXPECT_EQ(object->className(), c.name);
        EXPECT_EQ(isKindOf<Phone>(object.get()), c.isPhone);
        EXPECT_TRUE(isKindOf<Object>(object.get()));
    }
    // The temporary pointer lives until the end of the full expression, so get() stays valid
    // during the check.
    EXPECT_FALSE(isKindOf<DeskPhone>(ClassRegistry::shared().create(QStringLiteral("Phone")).get()));
    EXPECT_FALSE(isKindOf<Object>(nullptr));
}

TEST(ClassRegistryTest, ClassNamesAreTheRegisteredOnesFirst)
{
    EXPECT_EQ(ClassRegistry::shared().nameOf(typeid(Renamed)), QStringLiteral("QKRenamedClass"));
    EXPECT_EQ(ClassRegistry::shared().nameOf(typeid(Unregistered)), std::nullopt);
    EXPECT_EQ(Renamed().className(), QStringLiteral("QKRenamedClass"));
    EXPECT_EQ(Object::classNameFor(typeid(Renamed)), QStringLiteral("QKRenamedClass"));
    // With no entry in the registry the name comes from the type itself, without its namespace.
    EXPECT_EQ(Unregistered().className(), QStringLiteral("Unregistered"));
    EXPECT_TRUE(Renamed().description().startsWith(QStringLiteral("<QKRenamedClass: 0x")));
}

TEST(ClassRegistryTest, NameRegisteredTwiceKeepsTheFirstClass)
{
    ClassRegistry registry;
    EXPECT_TRUE(registry.registerType<Phone>(QStringLiteral("Line")));
    EXPECT_FALSE(registry.registerType<DeskPhone>(QStringLiteral("Line")));
    const std::shared_ptr<Object> object = registry.create(QStringLiteral("Line"));
    ASSERT_TRUE(object);
    EXPECT_TRUE(isKindOf<Phone>(object.get()));
    EXPECT_FALSE(isKindOf<DeskPhone>(object.get()));
    // The refused call leaves no trace in the other direction either: DeskPhone has no name here.
    EXPECT_EQ(registry.nameOf(typeid(DeskPhone)), std::nullopt);
}

TEST(ClassRegistryTest, LoadingASharedObjectRegistersItsClasses)
{
    const QString name = QStringLiteral("FixturePrincipalClass");
    // RTLD_NOLOAD only asks whether the library is already in the process, as it is when the test
    // is repeated in one run; the name is then known already and the check for its absence must be
    // skipped.
    if (!dlopen(VELMOR_FIXTURE_REGISTERED_CLASSES, RTLD_NOW | RTLD_NOLOAD)) {
        ASSERT_FALSE(ClassRegistry::shared().contains(name));
    }

    // Plug-ins are never unloaded.
    void* handle = dlopen(VELMOR_FIXTURE_REGISTERED_CLASSES, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();

    const std::shared_ptr<Object> object = ClassRegistry::shared().create(name);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->className(), name);
    EXPECT_EQ(object->description(), QStringLiteral("the fixture's principal class"));
}

} // namespace
} // namespace velmor
