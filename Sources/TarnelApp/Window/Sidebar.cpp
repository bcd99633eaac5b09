/*
 * Lays out a search field above a list whose model is a PrinterFilterModel over a PrinterListModel
 * fed from the store. The selection and the search text are read and written only through the two
 * Bindings. Store signals call reload or updateOverlay. syncSelection pushes the binding's
 * selection into the list, with syncing_ set so that userSelected ignores the selection changes
 * the sidebar makes itself. The row context menu is built once from QueueCommands' actions:
 * opening it holds the commands on the row, and hiding it asks them to release soon.
 */
#include "TarnelApp/Window/Sidebar.h"

#include "TarnelApp/Widgets/Colours.h"
#include "TarnelApp/Widgets/DestructiveMenuStyle.h"
#include "TarnelApp/Widgets/MenuKey.h"
#include "TarnelApp/Widgets/RightClick.h"
#include "TarnelApp/Widgets/Spinner.h"
#include "TarnelApp/Widgets/Symbols.h"
#include "TarnelApp/Widgets/UnavailableView.h"
#include "TarnelApp/Window/PrinterFilterModel.h"
#include "TarnelApp/Window/PrinterListModel.h"
#include "TarnelApp/Window/PrinterRowDelegate.h"
#include "TarnelApp/Window/QueueCommands.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QVBoxLayout>

namespace {

// The list, with room below the last row.
class QueueListView : public QListView {
public:
    explicit QueueListView(QWidget* parent)
        : QListView(parent)
    {
        // The 30-pixel bottom viewport margin is the room left below the last row.
        setViewportMargins(0, 0, 0, 30);
    }
};

} // namespace

SidebarView::SidebarView(PrinterStore& store, Binding<std::optional<QString>> selection, Binding<QString> search,
    QueueCommands& commands, QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , selection_(std::move(selection))
    , searchBinding_(std::move(search))
    , commands_(commands)
    , search_(new QLineEdit(this))
    , list_(new QueueListView(this))
    , rows_(new PrinterListModel(store, this))
    , filter_(new PrinterFilterModel(this))
    , overlay_(new UnavailableView(QString(), QString(), QString(), this))
    , spinner_(new Spinner(24, this))
    , menu_(new QMenu(this))
{
    setObjectName(QStringLiteral("sidebar"));
    Colours::shadeApart(this);
    buildSearch();
    buildList();
    layOut();
    followStore();
    buildMenu();
    // Selection and overlay come last: they read the list's selection model and the filter's rows,
    // which buildList sets up.
    syncSelection();
    updateOverlay();
}

void SidebarView::buildSearch()
{
    search_->setObjectName(QStringLiteral("sidebar.search"));
    search_->setPlaceholderText(QStringLiteral("Search printers"));
    search_->setClearButtonEnabled(true);
    // Without a getter the search starts empty; the filter gets the same text, so the rows match
    // the field from the start.
    search_->setText(searchBinding_.get ? searchBinding_.get() : QString());
    filter_->setSearch(search_->text());
    connect(search_, &QLineEdit::textChanged, this, &SidebarView::searchChanged);
}

void SidebarView::buildList()
{
    filter_->setSourceModel(rows_);
    list_->setObjectName(QStringLiteral("queueList"));
    // The selection model exists only once a model is set, so the selectionChanged connection
    // below has to follow this line.
    list_->setModel(filter_);
    list_->setItemDelegate(new PrinterRowDelegate(list_));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformItemSizes(false);
    // Custom policy makes the list emit customContextMenuRequested, which popUpMenu answers.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    RightClick::keepsSelection(list_);
    MenuKey::opensContextMenu(list_);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setAutoFillBackground(false);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAccessibleName(QStringLiteral("Printers"));
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &SidebarView::userSelected);
    connect(list_, &QWidget::customContextMenuRequested, this, &SidebarView::popUpMenu);

    overlay_->setObjectName(QStringLiteral("sidebar.overlay"));
    // Clicks pass through the overlay to the list beneath it.
    overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
    spinner_->setObjectName(QStringLiteral("sidebar.spinner"));
}

void SidebarView::layOut()
{
    auto* header = new QLabel(QStringLiteral("Printers"), this);
    header->setObjectName(QStringLiteral("sidebar.header"));
    QFont headerFont = header->font();
    headerFont.setBold(true);
    // Shrinks the header to 85% of its font, e.g. 13 pt becomes 11.05 pt.
    headerFont.setPointSizeF(headerFont.pointSizeF() * 0.85);
    header->setFont(headerFont);
    Colours::paintSecondary(header);

    // The overlays and the spinner lie over the list.
    auto* stack = new QGridLayout;
    stack->setContentsMargins(0, 0, 0, 0);
    // All three widgets share cell 0,0, so they overlap in one place.
    stack->addWidget(list_, 0, 0);
    stack->addWidget(overlay_, 0, 0);
    stack->addWidget(spinner_, 0, 0, Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 4, 0);
    layout->setSpacing(6);
    layout->addWidget(search_);
    layout->addSpacing(4);
    layout->addWidget(header);
    layout->addLayout(stack, 1);
}

void SidebarView::followStore()
{
    // A change to the printers or to the default printer reloads the whole list.
    for (auto changed : { &PrinterStore::printersChanged, &PrinterStore::defaultPrinterChanged })
        connect(&store_, changed, this, &SidebarView::reload);
    // Drivers load one queue after another: each touches its own row only.
    connect(&store_, &PrinterStore::driverFilterChanged, rows_, &PrinterListModel::reloadDriverWarning);
    connect(&store_, &PrinterStore::errorMessageChanged, this, &SidebarView::updateOverlay);
    connect(&store_, &PrinterStore::hasLoadedChanged, this, &SidebarView::updateOverlay);
    connect(&store_, &PrinterStore::cupsdBusyChanged, this, &SidebarView::updateOverlay);
}

// isVisibleTo(this) asks whether the overlay is shown within the sidebar, whether or not the
// sidebar itself is on screen.
UnavailableView* SidebarView::overlay() const { return overlay_->isVisibleTo(this) ? overlay_ : nullptr; }

QStringList SidebarView::filtered() const
{
    QStringList names;
    for (int row = 0; row < filter_->rowCount(); ++row)
        names << filter_->index(row, 0).data(PrinterListModel::NameRole).toString();
    return names;
}

void SidebarView::reload()
{
    // The model's reload can clear or move the selection; syncing_ keeps those changes from
    // reaching the window as user choices. When reload reports no change, selection and overlay
    // are left as they are.
    syncing_ = true;
    const bool changed = rows_->reload();
    syncing_ = false;
    if (!changed) return;
    syncSelection();
    updateOverlay();
}

void SidebarView::searchChanged(const QString& text)
{
    if (searchBinding_.set) searchBinding_.set(text);
    // Filtering can drop the selected row from the list; with syncing_ set, that does not clear
    // the window's selection.
    syncing_ = true;
    filter_->setSearch(text);
    syncing_ = false;
    syncSelection();
    // The selected queue stays in sight as rows come and go around it.
    const QModelIndexList selected = list_->selectionModel()->selectedIndexes();
    if (!selected.isEmpty()) list_->scrollTo(selected.first());
    updateOverlay();
}

void SidebarView::syncSelection()
{
    const auto wanted = selection_.get ? selection_.get() : std::nullopt;
    // Invalid when the queue is not listed or the search hides it.
    const QModelIndex found = wanted ? filter_->mapFromSource(rows_->indexOf(*wanted)) : QModelIndex();
    syncing_ = true;
    auto* model = list_->selectionModel();
    if (found.isValid()) {
        // An already selected row is left alone, so repeated syncs change nothing.
        if (!model->isSelected(found)) model->setCurrentIndex(found, QItemSelectionModel::ClearAndSelect);
    } else if (model->hasSelection()) {
        model->clearSelection();
    }
    syncing_ = false;
}

void SidebarView::userSelected()
{
    if (syncing_) return;
    const QModelIndexList chosen = list_->selectionModel()->selectedIndexes();
    std::optional<QString> value;
    // Selection is single, so the first index is the whole choice; an empty selection sends
    // nullopt.
    if (!chosen.isEmpty()) value = chosen.first().data(PrinterListModel::NameRole).toString();
    if (selection_.set) selection_.set(value);
    // The window may hold the change back; the list shows what it kept.
    syncSelection();
}

void SidebarView::updateOverlay()
{
    // The cases are tried in order: rows exist but the search hides them all, so No Results; no
    // rows and an error, so busy or unreachable; no rows, no error and no first load yet, so the
    // spinner alone; otherwise No Printers. Checking the store's list rather than the filter's is
    // what tells the first case from the rest.
    const bool hasRows = !store_.printers().empty();
    bool showOverlay = true;
    bool showSpinner = false;
    if (hasRows) {
        if (filter_->rowCount() == 0) {
            overlay_->setContent(QStringLiteral("magnifyingglass"),
                QStringLiteral("No Results for “") + filter_->search() + QStringLiteral("”"),
                QStringLiteral("Check the spelling or try a new search."));
        } else {
            showOverlay = false;
        }
    } else if (store_.errorMessage()) {
        // A cupsd that took the connection but answered too late is busy, not
        // unreachable.
        overlay_->setContent(QStringLiteral("exclamationmark.triangle"),
            store_.cupsdBusy() ? QStringLiteral("CUPS Is Busy") : QStringLiteral("Can’t Reach CUPS"),
            *store_.errorMessage());
    } else if (!store_.hasLoaded()) {
        showOverlay = false;
        showSpinner = true;
    } else {
        overlay_->setContent(QStringLiteral("printer"), QStringLiteral("No Printers"),
            QStringLiteral("No queues are set up on this computer."));
    }
    overlay_->setVisible(showOverlay);
    spinner_->setVisible(showSpinner);
}

void SidebarView::buildMenu()
{
    menu_->setObjectName(QStringLiteral("rowMenu"));
    // Its entries are the toolbar's as well, with the toolbar's help texts;
    // the menu shows none.
    menu_->setToolTipsVisible(false);
    // The menu holds the same QAction objects as the toolbar set, so a title changed by the
    // commands shows in both.
    menu_->addActions(
        { commands_.pauseResume(), commands_.acceptReject(), commands_.testPage(), commands_.cancelAll() });
    menu_->addSeparator();
    menu_->addActions({ commands_.setDefault(), commands_.modify(), commands_.deleteQueue() });
    menu_->addSeparator();
    menu_->addMenu(commands_.quickActions());
    menu_->addSeparator();
    menu_->addActions({ commands_.copyDeviceURI(), commands_.showPPD() });
    DestructiveMenuStyle::install(menu_);
    // Delete asks to delete the list's selected queue, as the menu's entry
    // does (which shows the key).
    QAction* deleteQueue = commands_.deleteQueue();
    // The standard Delete key binding for the platform, limited to the list and its children, so
    // the key acts only while focus is in the list, on the selected queue.
    deleteQueue->setShortcuts(QKeySequence::Delete);
    deleteQueue->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    list_->addAction(deleteQueue);
    // Every hide schedules a release, whether an entry was chosen or the menu was dismissed.
    connect(menu_, &QMenu::aboutToHide, this, [this] { commands_.releaseSoon(); });
}

QMenu* SidebarView::menu(const PrinterSummary& p)
{
    // The hold comes first, so the entries carry this row's titles and enabling before the menu
    // pops up.
    commands_.hold(p);
    return menu_;
}

QMenu* SidebarView::openMenu() const { return menu_->isVisible() ? menu_ : nullptr; }

void SidebarView::popUpMenu(const QPoint& position)
{
    const QModelIndex index = list_->indexAt(position);
    // A click on empty space below the rows opens no menu.
    if (!index.isValid()) return;
    // Filter rows differ from source rows once a search hides some: if rows 0 and 1 are hidden,
    // filter row 0 is source row 2, and printer() takes the source row.
    const QModelIndex source = filter_->mapToSource(index);
    // Closing the open menu schedules a release, but the hold that follows raises the hold count,
    // so that release leaves the new row held.
    if (menu_->isVisible()) menu_->close();
    menu(rows_->printer(source.row()))->popup(list_->viewport()->mapToGlobal(position));
}
