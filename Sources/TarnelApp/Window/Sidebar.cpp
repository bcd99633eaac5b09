#include "TarnelApp/Window/Sidebar.h"

#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/Widgets/Colours.h"
#include "TarnelApp/Widgets/DestructiveMenuStyle.h"
#include "TarnelApp/Widgets/Mnemonics.h"
#include "TarnelApp/Widgets/RightClick.h"
#include "TarnelApp/Widgets/Symbols.h"
#include "TarnelApp/Window/UnavailableView.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

using DudiVed::QuickAction;

namespace {

using Texts::text;

QAction* addEntry(QMenu* menu, const QString& objectName, const QString& title, const QString& symbol)
{
    auto* action = menu->addAction(title);
    action->setObjectName(objectName);
    Symbols::apply(action, symbol);
    return action;
}

// The list, with room below the last row.
class QueueListView : public QListView {
public:
    explicit QueueListView(QWidget* parent)
        : QListView(parent)
    {
        setViewportMargins(0, 0, 0, 30);
    }
};

constexpr int dotSize = 8;
constexpr int leftPadding = 10;

} // namespace

std::vector<QuickActionItems::Entry> QuickActionItems::entries(const PrinterStore& store, const QString& queue)
{
    const auto found = store.drivers().find(queue);
    const auto context
        = found == store.drivers().end() ? std::optional<DudiVed::DriverContext>() : std::optional(found->second);
    std::vector<Entry> items;
    for (const auto& action : QuickAction::all())
        items.push_back({ action, text(action.titleIn(context)), store.unavailableReason(action, queue) });
    return items;
}

void QuickActionItems::fill(
    QMenu* menu, const std::vector<Entry>& entries, const std::function<void(const QuickAction&)>& choose)
{
    menu->setToolTipsVisible(true);
    for (const auto& item : entries) {
        const QuickAction& action = item.action;
        auto* entry = addEntry(
            menu, QStringLiteral("quick.") + text(action.id), Mnemonics::literal(item.title), text(action.systemImage));
        entry->setEnabled(!item.reason);
        entry->setToolTip(item.reason.value_or(text(action.summary)));
        QObject::connect(entry, &QAction::triggered, menu, [choose, action] { choose(action); });
    }
}

void QuickActionItems::fill(
    QMenu* menu, PrinterStore& store, const QString& queue, const std::function<void(const QuickAction&)>& choose)
{
    fill(menu, entries(store, queue), choose);
}

// --- PrinterListModel ------------------------------------------------------------

PrinterListModel::PrinterListModel(PrinterStore& store, QObject* parent)
    : QAbstractListModel(parent)
    , store_(store)
{
    const auto& printers = store_.printers();
    for (std::size_t i = 0; i < printers.size(); ++i)
        rows_.push_back(makeRow(i, nullptr));
    indexRows();
}

void PrinterListModel::indexRows()
{
    rowOf_.clear();
    rowOf_.reserve(static_cast<qsizetype>(rows_.size()));
    for (std::size_t i = 0; i < rows_.size(); ++i)
        rowOf_.insert(rows_[i].printer.name, static_cast<int>(i));
}

std::optional<QString> PrinterListModel::driverWarning(const QString& queue) const
{
    const auto found = store_.driverFilters().find(queue);
    if (found == store_.driverFilters().end()) return std::nullopt;
    const auto headline = found->second.headline();
    return headline ? std::optional(text(*headline)) : std::nullopt;
}

QModelIndex PrinterListModel::indexOf(const QString& queue) const
{
    const auto found = rowOf_.constFind(queue);
    return found == rowOf_.constEnd() ? QModelIndex() : index(*found);
}

void PrinterListModel::reloadDriverWarning(const QString& queue)
{
    const auto found = rowOf_.constFind(queue);
    if (found == rowOf_.constEnd()) return;
    Row& row = rows_[static_cast<std::size_t>(*found)];
    auto warning = driverWarning(queue);
    if (warning == row.driverWarning) return;
    row.driverWarning = std::move(warning);
    emit dataChanged(index(*found), index(*found));
}

int PrinterListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

const PrinterSummary& PrinterListModel::printer(int row) const
{
    return rows_.at(static_cast<std::size_t>(row)).printer;
}

PrinterListModel::Row PrinterListModel::makeRow(std::size_t at, const Row* previous) const
{
    const PrinterSummary& printer = store_.printers()[at];
    const auto& texts = store_.rowTexts();
    Row row;
    if (texts.size() == store_.printers().size()) {
        // The store worked them out with the list.
        row.printer = printer;
        row.secondaryLine = texts[at].secondaryLine;
        row.stateSummary = texts[at].stateSummary;
    } else if (previous && previous->printer == printer) {
        row.printer = previous->printer;
        row.secondaryLine = previous->secondaryLine;
        row.stateSummary = previous->stateSummary;
    } else {
        row.printer = printer;
        row.secondaryLine = printer.secondaryLine();
        row.stateSummary = printer.stateSummary();
    }
    row.driverWarning = driverWarning(printer.name);
    row.isDefault = store_.defaultPrinter() && *store_.defaultPrinter() == printer.name;
    return row;
}

bool PrinterListModel::reload()
{
    const auto& fresh = store_.printers();
    const bool sameQueues = std::equal(rows_.begin(), rows_.end(), fresh.begin(), fresh.end(),
        [](const Row& a, const PrinterSummary& b) { return a.printer.name == b.name; });
    if (!sameQueues) {
        beginResetModel();
        rows_.clear();
        rows_.reserve(fresh.size());
        for (std::size_t i = 0; i < fresh.size(); ++i)
            rows_.push_back(makeRow(i, nullptr));
        indexRows();
        endResetModel();
        return true;
    }
    // The same rows: the view keeps its scroll position and selection, and
    // redraws only the rows that changed, one announcement per run of them.
    bool changed = false;
    int first = -1;
    const auto announce = [&](int end) {
        if (first >= 0) emit dataChanged(index(first), index(end - 1));
        first = -1;
    };
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        Row row = makeRow(i, &rows_[i]);
        const int at = static_cast<int>(i);
        if (row == rows_[i]) {
            announce(at);
            continue;
        }
        rows_[i] = std::move(row);
        changed = true;
        if (first < 0) first = at;
    }
    announce(rowCount());
    return changed;
}

QVariant PrinterListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    const PrinterSummary& p = row.printer;
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return p.name;
    case SecondaryLineRole:
        return row.secondaryLine ? QVariant(*row.secondaryLine) : QVariant();
    case IsDefaultRole:
        return row.isDefault;
    case DriverWarningRole:
        return row.driverWarning ? QVariant(*row.driverWarning) : QVariant();
    case JobCountRole:
        return p.jobCount;
    case StateColourRole:
        return Colours::stateColour(p.state, p.accepting);
    case StateSummaryRole:
        return row.stateSummary;
    case Qt::ToolTipRole:
        return row.stateSummary + (row.driverWarning ? QStringLiteral(" · ") + *row.driverWarning : QString());
    case Qt::AccessibleTextRole:
        return row.isDefault ? p.name + QStringLiteral(", Default printer") : p.name;
    case Qt::AccessibleDescriptionRole:
        return row.stateSummary;
    default:
        return {};
    }
}

// --- PrinterFilterModel ----------------------------------------------------------

void PrinterFilterModel::setSearch(const QString& text)
{
    if (text == search_) return;
    search_ = text;
    invalidateFilter();
}

bool PrinterFilterModel::matches(const PrinterSummary& printer, const QString& search)
{
    if (search.isEmpty()) return true;
    const auto has
        = [&](const std::optional<QString>& field) { return field && field->contains(search, Qt::CaseInsensitive); };
    return printer.name.contains(search, Qt::CaseInsensitive) || has(printer.location) || has(printer.info)
        || has(printer.deviceURI);
}

bool PrinterFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const auto* rows = qobject_cast<const PrinterListModel*>(sourceModel());
    return rows && matches(rows->printer(sourceRow), search_);
}

// --- PrinterRowDelegate ----------------------------------------------------------

namespace {

QFont secondaryFont(const QFont& base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.88);
    return font;
}

struct RowGeometry {
    QRect dot;
    QRect name;
    QRect star;
    QRect secondary;
    QRect badge;
};

RowGeometry geometry(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    RowGeometry g;
    const QRect r = option.rect;
    const QFontMetrics nameMetrics(option.font);
    const QFontMetrics smallMetrics(secondaryFont(option.font));
    const bool twoLines = index.data(PrinterListModel::SecondaryLineRole).isValid();
    const int textHeight = nameMetrics.height() + (twoLines ? 1 + smallMetrics.height() : 0);
    const int top = r.top() + (r.height() - textHeight) / 2;
    g.dot = QRect(r.left() + leftPadding, r.top() + (r.height() - dotSize) / 2, dotSize, dotSize);
    const int textLeft = g.dot.right() + 1 + 8;

    const qint64 jobs = index.data(PrinterListModel::JobCountRole).toLongLong();
    int right = r.right() - 8;
    if (jobs != 0) {
        const QString count = QString::number(jobs);
        const int width = std::max(smallMetrics.horizontalAdvance(count) + 12, smallMetrics.height() + 4);
        const int height = smallMetrics.height() + 2;
        g.badge = QRect(right - width + 1, r.top() + (r.height() - height) / 2, width, height);
        right = g.badge.left() - 6;
    }
    const QString name = index.data(PrinterListModel::NameRole).toString();
    const bool isDefault = index.data(PrinterListModel::IsDefaultRole).toBool();
    const int starWidth = isDefault ? smallMetrics.horizontalAdvance(QStringLiteral("★")) + 2 : 0;
    const int available = std::max(0, right - textLeft - (isDefault ? starWidth + 4 : 0));
    // A little slack: advances are rounded, and a name that just fits must not be elided.
    const int nameWidth = std::min(nameMetrics.horizontalAdvance(name) + 3, available);
    g.name = QRect(textLeft, top, nameWidth, nameMetrics.height());
    if (isDefault) g.star = QRect(g.name.right() + 1 + 4, top, starWidth, nameMetrics.height());
    if (twoLines)
        g.secondary = QRect(textLeft, top + nameMetrics.height() + 1, right - textLeft, smallMetrics.height());
    return g;
}

} // namespace

QRect PrinterRowDelegate::starRect(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    return geometry(option, index).star;
}

void PrinterRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& base, const QModelIndex& index) const
{
    QStyleOptionViewItem option = base;
    initStyleOption(&option, index);
    option.text.clear();
    option.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);

    const RowGeometry g = geometry(option, index);
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    const QColor primary = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor secondary = selected ? palette.color(QPalette::HighlightedText) : Colours::secondary(palette);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(index.data(PrinterListModel::StateColourRole).value<QColor>());
    painter->drawEllipse(QRectF(g.dot));

    painter->setFont(option.font);
    painter->setPen(primary);
    const QString name = index.data(PrinterListModel::NameRole).toString();
    painter->drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(option.font).elidedText(name, Qt::ElideRight, g.name.width()));

    const QFont small = secondaryFont(option.font);
    if (!g.star.isNull()) {
        painter->setFont(small);
        painter->setPen(secondary);
        painter->drawText(g.star, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("★"));
    }
    if (!g.secondary.isNull()) {
        painter->setFont(small);
        painter->setPen(secondary);
        const QString line = index.data(PrinterListModel::SecondaryLineRole).toString();
        painter->drawText(g.secondary, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(small).elidedText(line, Qt::ElideRight, g.secondary.width()));
    }
    if (!g.badge.isNull()) {
        QColor fill = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Mid);
        fill.setAlpha(selected ? 70 : 110);
        painter->setBrush(fill);
        painter->setPen(Qt::NoPen);
        painter->drawRoundedRect(QRectF(g.badge), g.badge.height() / 2.0, g.badge.height() / 2.0);
        painter->setFont(small);
        painter->setPen(primary);
        painter->drawText(g.badge, Qt::AlignCenter, index.data(PrinterListModel::JobCountRole).toString());
    }
    // The row the keyboard is on, once the keyboard has moved the focus.
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange)) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Highlight), 2));
        painter->drawRoundedRect(QRectF(option.rect).adjusted(2, 2, -2, -2), 3, 3);
    }
    painter->restore();
}

QSize PrinterRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFontMetrics nameMetrics(option.font);
    const QFontMetrics smallMetrics(secondaryFont(option.font));
    const bool twoLines = index.data(PrinterListModel::SecondaryLineRole).isValid();
    const int height = nameMetrics.height() + (twoLines ? 1 + smallMetrics.height() : 0) + 12;
    return { 200, std::max(height, 28) };
}

bool PrinterRowDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        const QRect star = starRect(option, index);
        if (!star.isNull() && star.adjusted(-2, -2, 2, 2).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Server default printer"), view, star);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// --- SidebarView -----------------------------------------------------------------

SidebarView::SidebarView(PrinterStore& store, Binding<std::optional<QString>> selection, Binding<QString> search,
    SidebarActions actions, QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , selection_(std::move(selection))
    , searchBinding_(std::move(search))
    , actions_(std::move(actions))
    , commands_(new QueueCommands(store, actions_, QStringLiteral("menu."), this))
    , search_(new QLineEdit(this))
    , list_(new QueueListView(this))
    , rows_(new PrinterListModel(store, this))
    , filter_(new PrinterFilterModel(this))
    , overlay_(new UnavailableView(QString(), QString(), QString(), this))
    , spinner_(new QProgressBar(this))
    , menu_(new QMenu(this))
    , quickMenu_(new QMenu(menu_))
{
    setObjectName(QStringLiteral("sidebar"));
    Colours::shadeApart(this);
    search_->setObjectName(QStringLiteral("sidebar.search"));
    search_->setPlaceholderText(QStringLiteral("Search printers"));
    search_->setClearButtonEnabled(true);
    search_->setText(searchBinding_.get ? searchBinding_.get() : QString());
    filter_->setSearch(search_->text());

    auto* header = new QLabel(QStringLiteral("Printers"), this);
    header->setObjectName(QStringLiteral("sidebar.header"));
    QFont headerFont = header->font();
    headerFont.setBold(true);
    headerFont.setPointSizeF(headerFont.pointSizeF() * 0.85);
    header->setFont(headerFont);
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::WindowText, Colours::secondary(headerPalette));
    header->setPalette(headerPalette);

    filter_->setSourceModel(rows_);
    list_->setObjectName(QStringLiteral("queueList"));
    list_->setModel(filter_);
    list_->setItemDelegate(new PrinterRowDelegate(list_));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformItemSizes(false);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    RightClick::keepsSelection(list_);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setAutoFillBackground(false);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAccessibleName(QStringLiteral("Printers"));

    overlay_->setObjectName(QStringLiteral("sidebar.overlay"));
    overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
    spinner_->setObjectName(QStringLiteral("sidebar.spinner"));
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(64, 6);

    auto* stack = new QGridLayout;
    stack->setContentsMargins(0, 0, 0, 0);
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

    connect(search_, &QLineEdit::textChanged, this, &SidebarView::searchChanged);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &SidebarView::userSelected);
    connect(list_, &QWidget::customContextMenuRequested, this, &SidebarView::popUpMenu);
    for (auto changed : { &PrinterStore::printersChanged, &PrinterStore::defaultPrinterChanged })
        connect(&store_, changed, this, &SidebarView::reload);
    // Drivers load one queue after another: each touches its own row only.
    connect(&store_, &PrinterStore::driverFilterChanged, rows_, &PrinterListModel::reloadDriverWarning);
    connect(&store_, &PrinterStore::errorMessageChanged, this, &SidebarView::updateOverlay);
    connect(&store_, &PrinterStore::hasLoadedChanged, this, &SidebarView::updateOverlay);
    connect(&store_, &PrinterStore::cupsdBusyChanged, this, &SidebarView::updateOverlay);
    buildMenu();
    syncSelection();
    updateOverlay();
}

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
    if (!chosen.isEmpty()) value = chosen.first().data(PrinterListModel::NameRole).toString();
    if (selection_.set) selection_.set(value);
    // The window may hold the change back; the list shows what it kept.
    syncSelection();
}

void SidebarView::updateOverlay()
{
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
    menu_->setToolTipsVisible(true);
    menu_->addActions(
        { commands_->pauseResume(), commands_->acceptReject(), commands_->testPage(), commands_->cancelAll() });
    menu_->addSeparator();
    menu_->addActions({ commands_->setDefault(), commands_->modify(), commands_->deleteQueue() });
    menu_->addSeparator();
    quickMenu_->setTitle(QStringLiteral("Quick Actions"));
    quickMenu_->setObjectName(QStringLiteral("menu.quickActions"));
    quickMenu_->menuAction()->setObjectName(QStringLiteral("menu.quickActions"));
    Symbols::apply(quickMenu_->menuAction(), QStringLiteral("bolt"));
    menu_->addMenu(quickMenu_);
    menu_->addSeparator();
    menu_->addActions({ commands_->copyDeviceURI(), commands_->showPPD() });
    DestructiveMenuStyle::install(menu_);
}

QMenu* SidebarView::menu(const PrinterSummary& p)
{
    commands_->aim(p);
    // The quick actions follow the queue's driver, loaded or not.
    quickMenu_->clear();
    QuickActionItems::fill(quickMenu_, store_, p.name, [this, p](const QuickAction& action) {
        if (actions_.quick) actions_.quick(action, p);
    });
    return menu_;
}

QMenu* SidebarView::openMenu() const { return menu_->isVisible() ? menu_ : nullptr; }

void SidebarView::popUpMenu(const QPoint& position)
{
    const QModelIndex index = list_->indexAt(position);
    if (!index.isValid()) return;
    const QModelIndex source = filter_->mapToSource(index);
    if (menu_->isVisible()) menu_->close();
    menu(rows_->printer(source.row()))->popup(list_->viewport()->mapToGlobal(position));
}
