/*
 * Connects the server's contacts to a table and acts on a double click in it. A row number is a
 * position in the contacts sorted by name; contactAtIndex resolves it the same way for painting
 * and for clicking. A change notification resets the model and refreshes the status line, and the
 * rows are then painted through the one shared cell. A double click first tries to pick up a
 * ringing call and dials only if that fails.
 */
#include "localusers/ui/BonjourWindowController.h"

#include "localusers/colleague_picture.h"
#include "localusers/pick_up.h"
#include "localusers/trace_keys.h"

#include "connections/QKConnectionManager.h"

#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKTelephonyTraceKeys.h"

#include "foundation/QKLog.h"

#include "core/user_defaults.h"

#include <QAbstractTableModel>
#include <QBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

using namespace velmor::trace;

using namespace Qt::Literals::StringLiterals;

namespace {

auto trace(const velmor::Object* self, const char* method)
{
    return QKLog::traceSelf(self, method, TraceBonjour);
}

} // namespace

// The table's one column "name"; every cell's value is " ": the cell draws from its contact.
class BonjourWindowController::Rows final : public QAbstractTableModel {
public:
    explicit Rows(BonjourWindowController& owner)
        : m_owner(owner)
    {}
    // A valid parent asks for the children of a cell, and a flat table has none.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : static_cast<int>(m_owner.numberOfRows()); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return index.isValid() && role == Qt::DisplayRole ? QVariant(u" "_s) : QVariant();
    }
    QVariant headerData(int, Qt::Orientation orientation, int role) const override
    {
        return orientation == Qt::Horizontal && role == Qt::DisplayRole ? QVariant(u"name"_s) : QVariant();
    }
    // One changed contact can shift the sorted position of others, so the whole model is reset.
    // The reset also clears the selection, which might otherwise point to another colleague.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

private:
    // A plain reference is enough: the controller owns this model through m_rows and outlives it.
    BonjourWindowController& m_owner;
};

class BonjourWindowController::RowDelegate final : public QStyledItemDelegate {
public:
    explicit RowDelegate(BonjourWindowController& owner)
        : m_owner(owner)
    {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool highlighted = option.state.testFlag(QStyle::State_Selected);
        const bool windowIsKey = option.state.testFlag(QStyle::State_Active);
        // Selected in an inactive window: a light grey, under the text's own colour.
        if (highlighted)
            painter->fillRect(option.rect, windowIsKey ? option.palette.highlight() : option.palette.midlight());
        // Has to come before drawWithFrame: the cell is shared by all rows and would otherwise
        // paint the contact of the row drawn before.
        m_owner.willDisplayCell(index.row());
        m_owner.m_cell.drawWithFrame(*painter, option.rect, option.palette, highlighted, windowIsKey);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The same height as the vertical header's default section size in awakeFromNib; change
        // both together.
        size.setHeight(kRowHeight);
        return size;
    }

private:
    BonjourWindowController& m_owner;
};

BonjourWindowEnvironment BonjourWindowEnvironment::standard()
{
    BonjourWindowEnvironment environment;
    environment.server = BonjourServer::sharedServer();
    // A function and not a list, so that pickUp sees the connections that exist at the time of the
    // click.
    environment.connections = [] { return QKConnectionManager::sharedInstance()->connectionList().connections(); };
    return environment;
}

BonjourWindowController::BonjourWindowController() = default;

BonjourWindowController::~BonjourWindowController()
{
    // The observer's callback holds a bare pointer to this controller, so it goes first. The table
    // does not own its model and delegate and must let go of them before the members are
    // destroyed.
    m_contactsObserver.reset();
    if (QTableView* table = m_contactView.get()) {
        table->setItemDelegate(nullptr);
        table->setModel(nullptr);
    }
}

bool BonjourWindowController::initWithDialWindowController(BonjourWindowDialing* dialWindowController, BonjourWindowEnvironment environment,
                                                           const QString& nibPath)
{
    if (!velmor::WindowController::initWithWindowNibPath(nibPath))
        return false;
    this->m_dialWindowController = dialWindowController;
    m_environment = std::move(environment);
    m_contactsObserver = velmor::NotificationCenter::defaultCenter().addObserver(
        kBonjourContactsDidChangeNotification, nullptr, [this](const velmor::Notification& n) { handleBonjourContactsChanged(n); });
    return true;
}

std::shared_ptr<Contact> BonjourWindowController::contactAtIndex(qsizetype row) const
{
    if (!m_environment.server || row < 0)
        return nullptr;
    // The list is built and sorted anew on each call, so painting ten rows sorts ten times. A row
    // is valid only until the contacts change.
    QList<std::shared_ptr<Contact>> contacts = m_environment.server->contacts().values();
    if (row >= contacts.size())
        return nullptr;
    // Stable, so contacts with equal names keep the order in which values() gives them.
    std::stable_sort(contacts.begin(), contacts.end(), [](const auto& a, const auto& b) { return a->compareByName(*b) < 0; });
    return contacts.at(row);
}

qsizetype BonjourWindowController::numberOfRows() const
{
    return m_environment.server ? m_environment.server->contacts().size() : 0;
}

void BonjourWindowController::handleBonjourContactsChanged(const velmor::Notification& notification)
{
    trace(this, "handleBonjourContactsChanged:").logUsingFormat(u"%@"_s, notification.name);
    // The observer is registered before awakeFromNib creates the model, so a notification can
    // arrive while there is none.
    if (m_rows)
        m_rows->reload();
    updateStatusLine();
}

void BonjourWindowController::updateStatusLine()
{
    // The label is missing before awakeFromNib, and also afterwards if the table's parent has no
    // box layout.
    if (!m_statusLine)
        return;
    const std::optional<QString> reason = m_environment.server ? m_environment.server->unavailableReason() : std::nullopt;
    m_statusLine->setText(reason.value_or(QString()));
    m_statusLine->setVisible(reason.has_value());
}

void BonjourWindowController::willDisplayCell(qsizetype row)
{
    const std::shared_ptr<Contact> contact = contactAtIndex(row);
    const QImage photo = contact ? contact->photo() : QImage();
    // The image is set even without a photo; otherwise the picture of the row painted before would
    // stay in the shared cell.
    m_cell.setImage(photo.isNull() ? localusers::noUserPicture() : photo);
    trace(this, "tableView:willDisplayCell:forTableColumn:row:")
        .logUsingFormat(u"name of new contact: %@"_s, contact ? contact->name() : std::nullopt);
    m_cell.setContact(contact);
}

// Needs m_contactView to be set. Creates the model and delegate, adds the status line, restores
// the window's frame and records the window as open.
void BonjourWindowController::awakeFromNib()
{
    QTableView* table = m_contactView.get();
    m_rows = std::make_unique<Rows>(*this);
    m_delegate = std::make_unique<RowDelegate>(*this);
    table->setModel(m_rows.get());
    table->setItemDelegate(m_delegate.get());
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    connectAction(table, &QTableView::doubleClicked, [this] { contactTableViewDoubleClicked(); });
    if (auto* layout = qobject_cast<QBoxLayout*>(table->parentWidget() ? table->parentWidget()->layout() : nullptr)) {
        m_statusLine = new QLabel(table->parentWidget());
        m_statusLine->setObjectName(u"statusLine"_s);
        m_statusLine->setTextFormat(Qt::PlainText); // the reason comes from the system's DNS-SD layer
        m_statusLine->setWordWrap(true);
        // Takes the table's index and so lands just before it. If the table is not directly in
        // this layout, the index is -1 and the label is added at the end.
        layout->insertWidget(layout->indexOf(table), m_statusLine);
    }
    updateStatusLine();

    auto& defaults = velmor::UserDefaults::standard();
    // The frame is stored as "x y width height": "100 80 320 480" gives four parts. Without a
    // stored text there are not four, and the window keeps its place.
    const QStringList frame = defaults.stringForKey(kFrameKey).value_or(QString()).split(u' ');
    if (frame.size() == 4) {
        const int x = frame[0].toInt(), y = frame[1].toInt(), w = frame[2].toInt(), h = frame[3].toInt();
        // A part that is not a number reads as 0, so a damaged width or height leaves the window
        // as it is.
        if (w > 0 && h > 0)
            table->window()->setGeometry(x, y, w, h);
    }
    defaults.setObject(kWindowStateKey, velmor::Value(true));
}

bool BonjourWindowController::windowShouldClose()
{
    // The state is set to false here and not in windowWillClose, so a close that does not ask
    // windowShouldClose leaves the window recorded as open.
    velmor::UserDefaults::standard().setObject(kWindowStateKey, velmor::Value(false));
    return true;
}

void BonjourWindowController::windowWillClose()
{
    if (QWidget* shown = isWindowLoaded() ? window() : nullptr) {
        // geometry() leaves out the window's title bar and borders, just as setGeometry does in
        // awakeFromNib, so the window does not creep with each opening.
        const QRect frame = shown->geometry();
        velmor::UserDefaults::standard().setObject(
            kFrameKey, velmor::Value(u"%1 %2 %3 %4"_s.arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    }
}

// ---- Double click

void BonjourWindowController::contactTableViewDoubleClicked()
{
    QTableView* table = m_contactView.get();
    if (!table || !table->selectionModel())
        return;
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const std::shared_ptr<Contact> contact = contactAtIndex(selected.first().row());
    // Both steps below look for a line among the remote services, so without any there is nothing
    // to do.
    if (!contact || contact->remoteServices().isEmpty())
        return;
    if (pickUp(*contact))
        return;
    dial(contact);
}

bool BonjourWindowController::pickUp(const Contact& contact)
{
    const QList<std::shared_ptr<QKTelephonyConnection>> connections =
        m_environment.connections ? m_environment.connections() : QList<std::shared_ptr<QKTelephonyConnection>>();
    const QList<std::shared_ptr<RemoteTelephonyService>> lines = contact.remoteServices();
    for (const std::shared_ptr<velmor::Object>& object : contact.remoteCallInfos()) {
        const auto info = std::dynamic_pointer_cast<RemoteCallInfo>(object);
        if (!info || info->callState() != RemoteCallStateRingin)
            continue;
        std::shared_ptr<RemoteTelephonyService> line;
        // An info names its line by number only. If several lines carry that number, the last one
        // counts.
        for (const auto& candidate : lines) {
            if (candidate && candidate->connectionNumber() == info->serviceNumber())
                line = candidate;
        }
        if (!line)
            continue;
        if (const std::shared_ptr<QKTelephonyConnection> connection = localusers::connectionThatCanPickUp(connections, *line)) {
            // The number is derived as in connectionThatCanPickUp, so the connection gets exactly
            // the number it said yes to. Returning here leaves further ringing calls alone: one
            // double click diverts one call at most.
            connection->divertCallFrom(localusers::pickUpNumberOfLine(*line));
            return true;
        }
    }
    return false;
}

void BonjourWindowController::dial(const std::shared_ptr<Contact>& contact)
{
    // If several lines are marked as default, the last one counts.
    std::shared_ptr<RemoteTelephonyService> defaultLine;
    for (const auto& line : contact->remoteServices()) {
        if (line && line->isDefault())
            defaultLine = line;
    }
    if (!defaultLine || localusers::pickUpNumberOfLine(*defaultLine).isEmpty() || !m_dialWindowController)
        return;
    for (const std::shared_ptr<velmor::Object>& object : contact->remoteCallInfos()) {
        const auto info = std::dynamic_pointer_cast<RemoteCallInfo>(object);
        if (info && (info->callState() == RemoteCallStateBusy || info->callState() == RemoteCallStateConnected) &&
            info->serviceNumber() == defaultLine->connectionNumber())
            return;
    }
    m_dialWindowController->setLastCalledContact(contact, false);
    QKLog::traceSelf(this, "contactTableViewDoubleClicked:", TraceOutboundCalls).logUsingFormat(u"%@"_s, QString());
    // makeCallToContact is given no number, so the contact's selection has to be made before it.
    // If the default line's number cannot be selected, the contact's own default is used.
    if (!contact->selectPhoneNumber(defaultLine->telephoneNumber()))
        contact->selectDefaultNumber();
    m_dialWindowController->makeCallToContact(contact);
    contact->selectLastCalledNumber();
}
