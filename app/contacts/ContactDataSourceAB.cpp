// The desktop contacts source: its single instance, the store behind it and the streak of
// failures to read the store.

#include "contacts/ContactDataSourceAB.h"

#include "contacts/ContactSearchController.h"
#include "contacts/contact_settings_keys.h"

#include "foundation/QKLog.h"

#include "system/vcard/vcard_snapshot.h"
#include "system/vcard/vcard_store.h"

#include "core/library_folders.h"
#include "core/main_thread.h"
#include "core/user_defaults.h"

#include <QDir>

#include <atomic>
#include <chrono>
#include <thread>

using namespace velmor::settings;

namespace {

struct StoreSlot {
    std::mutex mutex;
    std::shared_ptr<velmor::VCardStore> store;
};

StoreSlot& storeSlot()
{
    static auto* const slot = new StoreSlot(); // search threads may outlive main()
    return *slot;
}

// True while the store has been unreadable since the last success and that was logged.
std::atomic<bool> hasWarned = false;

} // namespace

std::shared_ptr<ContactDataSourceAB> ContactDataSourceAB::sharedInstance()
{
    static std::once_flag once;
    static std::shared_ptr<ContactDataSourceAB>* instance = nullptr; // never freed
    std::call_once(once, [] {
        auto made = std::make_shared<ContactDataSourceAB>();
        made->initWithUniqueName(QStringLiteral("macOS Contacts"), nullptr);
        instance = new std::shared_ptr<ContactDataSourceAB>(std::move(made));
        // Start reading the folders now, on the main thread, so the first search finds a
        // snapshot ready and the folders are watched from the application's loop.
        addressBookStore();
    });
    return *instance;
}

bool ContactDataSourceAB::initWithUniqueName(const QString& uniqueName, const std::shared_ptr<ContactSearchController>& controller)
{
    if (!ContactDataSource::initWithUniqueName(uniqueName, controller))
        return false;
    m_dataSourceRequiresConnection = false;
    m_dataSourceConnected = true;
    m_searchResultsPriority = 1;
    m_storeObserver = velmor::NotificationCenter::defaultCenter().addObserver(
        kAddressBookStoreDidChangeNotification, nullptr, [this](const velmor::Notification&) {
            if (const std::shared_ptr<ContactSearchController> searchController = this->controller()) {
                searchController->contactCache().removeEntriesOfDataSource(this);
                prepareSearches();
            }
        });
    return true;
}

QString ContactDataSourceAB::className() const
{
    return QStringLiteral("ContactDataSourceAB");
}

void ContactDataSourceAB::setSearchController(const std::shared_ptr<ContactSearchController>& controller)
{
    if (this->controller() != controller)
        setController(controller);
}

QStringList ContactDataSourceAB::addressBookFolders()
{
    QStringList folders;
    if (const auto dataHome = velmor::LibraryFolders::path(velmor::LibraryFolder::ApplicationSupport, velmor::LibraryDomain::User))
        folders.append(*dataHome + QStringLiteral("/contacts"));
    const velmor::Array added = velmor::UserDefaults::standard().arrayForKey(AddressBookFolders);
    for (const velmor::Value& entry : added) {
        QString folder = entry.stringValue().value_or(QString()).trimmed();
        if (folder == u"~" || folder.startsWith(u"~/"))
            folder.replace(0, 1, velmor::LibraryFolders::homeFolder());
        // A relative path would depend on where the program happens to start.
        if (!QDir::isAbsolutePath(folder)) {
            if (!folder.isEmpty())
                QKLog::logClass<ContactDataSourceAB>("addressBookFolders")
                    .logAlways(true)
                    .logWithFormat(u"ignoring contacts folder '%@': not an absolute path", folder);
            continue;
        }
        folder = QDir::cleanPath(folder);
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

namespace {

// Each reading of the store in use is announced on the main thread (the store reports on
// the watcher's thread, which is the main thread while the application runs).
void announceReadings(velmor::VCardStore& store)
{
    store.setPublishedHandler([] {
        velmor::performOnMainThread([] { velmor::NotificationCenter::defaultCenter().post(kAddressBookStoreDidChangeNotification); },
                                    false);
    });
}

} // namespace

void ContactDataSourceAB::prepareSearches()
{
    // What is prepared is for the controller to hold: none, none to hold it.
    const std::shared_ptr<ContactSearchController> owner = controller();
    if (!owner || !owner->contactDataSources().contains(shared_from_this()))
        return;
    std::shared_ptr<velmor::VCardStore> store;
    {
        StoreSlot& slot = storeSlot();
        const std::lock_guard lock(slot.mutex);
        store = slot.store;
    }
    if (!store)
        return;
    startBackgroundWork([self = std::static_pointer_cast<ContactDataSourceAB>(shared_from_this()), store,
                         forOwner = std::weak_ptr<ContactSearchController>(owner)] { self->prepareSearchesOf(store, forOwner); });
}

std::shared_ptr<velmor::VCardStore> ContactDataSourceAB::addressBookStore()
{
    StoreSlot& slot = storeSlot();
    const std::lock_guard lock(slot.mutex);
    if (!slot.store) {
        slot.store = std::make_shared<velmor::VCardStore>(addressBookFolders());
        announceReadings(*slot.store);
    }
    return slot.store;
}

void ContactDataSourceAB::setAddressBookStore(std::shared_ptr<velmor::VCardStore> store)
{
    StoreSlot& slot = storeSlot();
    std::shared_ptr<velmor::VCardStore> old;
    if (store)
        announceReadings(*store);
    {
        const std::lock_guard lock(slot.mutex);
        old = std::exchange(slot.store, std::move(store));
    }
    if (old)
        old->setPublishedHandler({});
    hasWarned = false;
}

std::shared_ptr<const velmor::VCardSnapshot> ContactDataSourceAB::macOSAddressBook()
{
    return openedBook(snapshotOf(*addressBookStore()));
}

std::shared_ptr<const velmor::VCardSnapshot> ContactDataSourceAB::snapshotOf(const velmor::VCardStore& store)
{
    // A large store takes seconds to read: the main thread answers from what it has.
    return velmor::isMainThread() ? store.snapshotIfRead() : store.snapshot();
}

std::shared_ptr<const velmor::VCardSnapshot> ContactDataSourceAB::openedBook(std::shared_ptr<const velmor::VCardSnapshot> snapshot)
{
    if (!snapshot)
        return nullptr;
    if (!snapshot->opened()) {
        if (!hasWarned.exchange(true))
            QKLog::logClass<ContactDataSourceAB>("macOSAddressBook")
                .logAlways(true)
                .log(QStringLiteral("ERROR: The macOS contacts database can’t be initialized (did the user deny access?)"));
        return nullptr;
    }
    hasWarned = false;
    return snapshot;
}

bool ContactDataSourceAB::isCurrentSnapshot(const std::shared_ptr<velmor::VCardStore>& store,
                                            const std::shared_ptr<const velmor::VCardSnapshot>& snapshot)
{
    return store && addressBookStore() == store && store->snapshotIfRead() == snapshot;
}

std::mutex& ContactDataSourceAB::addressBookQueryLock()
{
    static auto* const lock = new std::mutex(); // search threads may outlive main()
    return *lock;
}

void ContactDataSourceAB::applyDebuggingDelay(const char* method) const
{
    const std::int64_t seconds = velmor::UserDefaults::standard().integerForKey(DelayABResults);
    if (seconds < 1)
        return;
    QKLog::logSelf(this, method)
        .logAlways(true)
        .logWithFormat(u"delaying AB search results by %d seconds for debugging purposes", static_cast<int>(seconds));
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
}
