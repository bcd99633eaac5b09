/*
 * Builds the jobs pane: a bar with filter segments, a progress spinner and the job buttons above a
 * table over JobsTableModel, with an empty-state view laid over the table's visible part.
 * Selection is mirrored both ways between the detail model and the table, and the syncing_ flag
 * stops each side's change from echoing back. Column widths come from measureColumns, which sets
 * each column's floor, and fitColumns, which shares the viewport's width. Widths the user drags
 * are kept in preferred_ and chosen_ and saved, with order and visibility, as JSON under
 * layoutKey. Job actions, copying and moves go through the detail model.
 */
#include "TarnelApp/Detail/JobsView.h"

#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Core/SettingsWriter.h"
#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/Detail/JobsTableModel.h"
#include "TarnelApp/Widgets/Divider.h"
#include "TarnelApp/Widgets/FocusRing.h"
#include "TarnelApp/Widgets/MenuKey.h"
#include "TarnelApp/Widgets/MoveToMenu.h"
#include "TarnelApp/Widgets/RightClick.h"
#include "TarnelApp/Widgets/SegmentButton.h"
#include "TarnelApp/Widgets/Spinner.h"
#include "TarnelApp/Widgets/Symbols.h"
#include "TarnelApp/Widgets/UnavailableView.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <climits>

using namespace DudiVed;

namespace {

// Cells with room on both sides, so that a right-aligned number does not run
// into the next column's text.
class PaddedDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Points of room kept free on each side of a cell's text; measureColumns adds it twice to
    // every measured text.
    static constexpr int padding = 6;

    // The style draws the cell's background, selection and focus with the text removed, then the
    // text is drawn here inside the padded area, elided to fit.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem cell(option);
        initStyleOption(&cell, index);
        const QString content = cell.text;
        // Cleared so the style's own drawing leaves the text out; it is drawn below with the
        // padding applied.
        cell.text.clear();
        const QWidget* widget = cell.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        const QRect area = cell.rect.adjusted(padding, 0, -padding, 0);
        painter->save();
        painter->setFont(cell.font);
        const bool selected = cell.state & QStyle::State_Selected;
        // The selected text colour on selected rows and the disabled colour group when the cell is
        // disabled, as the style would choose.
        painter->setPen(cell.palette.color(cell.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
            selected ? QPalette::HighlightedText : QPalette::Text));
        // Elided to the padded width rather than the cell's, so the text never reaches the
        // padding.
        const QString shown = QFontMetrics(cell.font).elidedText(content, Qt::ElideRight, area.width());
        painter->drawText(area, static_cast<int>(cell.displayAlignment), shown);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Both paddings are added so that a column sized to its hint shows the text whole.
        return QStyledItemDelegate::sizeHint(option, index) + QSize(2 * padding, 0);
    }
};

struct ColumnWidths {
    int minimum;
    int ideal;
    int maximum;
};

// Each column's minimum, ideal and greatest width in points. Submitted has one fixed width, and
// Reasons has no upper bound so it can take any spare width.
ColumnWidths widths(JobColumn column)
{
    switch (column) {
    case JobColumn::id:
        return { 40, 56, 80 };
    case JobColumn::name:
        return { 120, 220, 360 };
    case JobColumn::user:
        return { 60, 110, 200 };
    case JobColumn::size:
        return { 50, 64, 90 };
    case JobColumn::pages:
        return { 44, 54, 80 };
    case JobColumn::state:
        return { 70, 90, 120 };
    case JobColumn::reasons:
        return { 120, 320, INT_MAX };
    case JobColumn::submitted:
        return { 150, 150, 150 };
    }
    // Reached only with a value outside the enum.
    return { 40, 100, INT_MAX };
}

int logicalIndex(JobColumn column)
{
    // A column's logical section is its position in allJobColumns; the visual index can differ
    // once the user moves sections.
    return static_cast<int>(std::find(allJobColumns.begin(), allJobColumns.end(), column) - allJobColumns.begin());
}

struct JobButton {
    const char* title;
    const char* symbol;
    const char* help;
    const char* objectName;
};

} // namespace

JobsView::JobsView(std::shared_ptr<PrinterDetailModel> model, PrinterStore* store, QWidget* parent)
    : QWidget(parent)
    , model_(std::move(model))
    , store_(store)
{
    setObjectName(QStringLiteral("jobsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(buildBar());
    layout->addWidget(Divider::horizontal(this));
    layout->addWidget(buildTable(), 1);

    // Parented to the table with a widget-only shortcut, so the copy key works only while the
    // table has focus.
    copy_ = new QAction(QStringLiteral("Copy"), table_);
    copy_->setObjectName(QStringLiteral("jobs.copy"));
    copy_->setShortcut(QKeySequence::Copy);
    copy_->setShortcutContext(Qt::WidgetShortcut);
    table_->addAction(copy_);
    connect(copy_, &QAction::triggered, this, [this] { copy(model_->selection()); });

    // In this order: the saved layout sets widths and order first; measureColumns then fills
    // floors_, which fitColumns needs before it does anything.
    restoreLayout();
    measureColumns();
    fitColumns();
    // A viewport resize refits the columns and the empty view; a bar resize chooses between titled
    // and symbol-only buttons.
    table_->viewport()->installEventFilter(this);
    bar_->installEventFilter(this);

    auto* header = table_->horizontalHeader();
    connect(table_, &QWidget::customContextMenuRequested, this, &JobsView::showContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, &JobsView::showColumnMenu);
    connect(header, &QHeaderView::sectionMoved, this, [this] { saveLayout(); });
    connect(header, &QHeaderView::sectionResized, this, &JobsView::columnResized);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &JobsView::viewSelectionChanged);
    // While the table model resets, syncing_ stops selection changes on the view side from being
    // written back to the detail model.
    connect(tableModel_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { syncing_ = true; });
    connect(tableModel_, &QAbstractItemModel::modelReset, this, [this] {
        syncing_ = false;
        // Rows moved in the reset, so the model's selection is selected again in its new rows.
        syncSelectionToView();
        refreshEmptyState();
        // Longer ids or another state may need wider columns.
        if (measureColumns()) fitColumns();
    });

    PrinterDetailModel* m = model_.get();
    connect(m, &PrinterDetailModel::selectionChanged, this, [this] {
        syncSelectionToView();
        refresh();
    });
    connect(m, &PrinterDetailModel::jobsChanged, this, &JobsView::refresh);
    connect(m, &PrinterDetailModel::isWorkingChanged, this, &JobsView::refresh);
    connect(m, &PrinterDetailModel::jobFilterChanged, this, [this] {
        const auto index = std::find(allJobFilters.begin(), allJobFilters.end(), model_->jobFilter());
        // The segment at the filter's index in allJobFilters is checked; an index past the end
        // finds no button and nothing changes.
        if (auto* button = filter_->button(static_cast<int>(index - allJobFilters.begin()))) button->setChecked(true);
        refreshEmptyState();
    });
    connect(m, &PrinterDetailModel::sortOrderChanged, this, [this] {
        // The header shows only the first key; the others only break ties.
        const auto& key = model_->sortOrder().front();
        table_->horizontalHeader()->setSortIndicator(logicalIndex(key.column), key.order);
    });
    // Without a store there are no other queues, so Move To stays disabled.
    if (store_) connect(store_, &PrinterStore::printersChanged, this, &JobsView::refresh);

    syncSelectionToView();
    refresh();
}

// The bar: filter, spacer, progress, actions.
QWidget* JobsView::buildBar()
{
    auto* bar = new QWidget(this);
    bar_ = bar;
    bar->setObjectName(QStringLiteral("jobs.bar"));
    bar->setAutoFillBackground(true);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 10, 16, 10);
    barLayout->setSpacing(12);

    auto* segments = new QWidget(bar);
    segments->setObjectName(QStringLiteral("jobs.filter"));
    segments->setAccessibleName(QStringLiteral("Show"));
    auto* segmentsLayout = new QHBoxLayout(segments);
    segmentsLayout->setContentsMargins(0, 0, 0, 0);
    segmentsLayout->setSpacing(0);
    filter_ = new QButtonGroup(this);
    filter_->setExclusive(true);
    for (std::size_t i = 0; i < allJobFilters.size(); ++i) {
        const auto filter = allJobFilters[i];
        // The first filter gets the left end, the last the right end and every other the middle,
        // so the segments read as one control.
        const auto position = i == 0        ? SegmentButton::Position::first
            : i + 1 == allJobFilters.size() ? SegmentButton::Position::last
                                            : SegmentButton::Position::middle;
        auto* segment = new SegmentButton(label(filter), position, segments);
        segment->setObjectName(QStringLiteral("jobs.filter.") + rawValue(filter));
        segment->setChecked(filter == model_->jobFilter());
        // The button id is the filter's index in allJobFilters; idClicked and jobFilterChanged
        // both map it back through that array.
        filter_->addButton(segment, static_cast<int>(i));
        segmentsLayout->addWidget(segment);
    }
    connect(filter_, &QButtonGroup::idClicked, this,
        [this](int id) { model_->setJobFilter(allJobFilters[static_cast<std::size_t>(id)]); });
    barLayout->addWidget(segments);
    barLayout->addStretch(1);

    progress_ = new Spinner(16, bar);
    progress_->setObjectName(QStringLiteral("jobs.progress"));
    barLayout->addWidget(progress_);

    // Each button is titled, explained, named for accessibility and given its symbol the same way;
    // fitButtons may later hide the title.
    const auto makeButton = [bar, barLayout](const JobButton& spec) {
        auto* button = new QToolButton(bar);
        button->setObjectName(QLatin1String(spec.objectName));
        button->setText(QString::fromUtf8(spec.title));
        button->setToolTip(QString::fromUtf8(spec.help));
        button->setAccessibleName(QString::fromUtf8(spec.title));
        FocusRing::follow(button);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        Symbols::apply(button, QLatin1String(spec.symbol));
        barLayout->addWidget(button);
        return button;
    };
    cancel_ = makeButton({ "Cancel", "xmark.circle", "Cancel the selected jobs", "jobs.cancel" });
    hold_ = makeButton({ "Hold", "pause.circle", "Hold the selected jobs (lp -H hold)", "jobs.hold" });
    release_ = makeButton({ "Release", "play.circle", "Release held jobs (lp -H resume)", "jobs.release" });
    moveTo_ = makeButton(
        { "Move To", "arrow.right.circle", "Move the selected jobs to another queue (lpmove)", "jobs.moveTo" });
    // A click opens the destinations at once, since the button has no other action.
    moveTo_->setPopupMode(QToolButton::InstantPopup);
    moveMenu_ = new MoveToMenu(QString(), moveTo_);
    moveMenu_->setObjectName(QStringLiteral("jobs.moveToMenu"));
    moveTo_->setMenu(moveMenu_);
    connect(cancel_, &QToolButton::clicked, this, [this] { run(JobAction::cancel(), model_->selection()); });
    connect(hold_, &QToolButton::clicked, this, [this] { run(JobAction::hold(), model_->selection()); });
    connect(release_, &QToolButton::clicked, this, [this] { run(JobAction::release(), model_->selection()); });
    // The destinations are filled as the menu opens, so they match the queues and the selection at
    // that moment.
    connect(moveMenu_, &QMenu::aboutToShow, this, [this] { fillMoveMenu(moveMenu_, model_->selection()); });
    return bar;
}

// The table with the empty-state view over its centre.
QWidget* JobsView::buildTable()
{
    auto* area = new QWidget(this);
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 30);
    grid->setSpacing(0);
    table_ = new QTableView(area);
    table_->setObjectName(QStringLiteral("jobs.table"));
    // Shares the detail model, so the table reads the same listing the view acts on.
    tableModel_ = new JobsTableModel(model_, this);
    table_->setModel(tableModel_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setAlternatingRowColors(false);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the bar's buttons and the rest of the window;
    // the arrow keys move between the jobs.
    table_->setTabKeyNavigation(false);
    table_->setFrameShape(QFrame::NoFrame);
    table_->setItemDelegate(new PaddedDelegate(table_));
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->verticalHeader()->hide();
    // Row height is the font's line height plus 8 points.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 8);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    RightClick::keepsSelection(table_);
    MenuKey::opensContextMenu(table_);
    auto* header = table_->horizontalHeader();
    header->setObjectName(QStringLiteral("jobs.header"));
    header->setSectionsMovable(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(40);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    // preferred_ and chosen_ are indexed by logical section, filled in allJobColumns order; each
    // column starts at its ideal width and counts as not chosen.
    for (auto column : allJobColumns) {
        header->resizeSection(logicalIndex(column), widths(column).ideal);
        preferred_.push_back(widths(column).ideal);
        chosen_.push_back(false);
    }
    // Submitted cannot be resized by dragging; its three widths are equal anyway.
    header->setSectionResizeMode(logicalIndex(JobColumn::submitted), QHeaderView::Fixed);
    const auto& first = model_->sortOrder().front();
    // Set before sorting is enabled: enabling it sorts at once by the header's indicator, which
    // then asks for the order the model already has.
    header->setSortIndicator(logicalIndex(first.column), first.order);
    table_->setSortingEnabled(true);
    // However small the window, the table has room for a screenful of jobs
    // (the detail column scrolls to it), also below a horizontal scroll bar.
    table_->setMinimumHeight(header->sizeHint().height() + minimumRows * table_->verticalHeader()->defaultSectionSize()
        + table_->horizontalScrollBar()->sizeHint().height());
    grid->addWidget(table_, 0, 0);

    // Laid over the part of the table in sight (placeEmptyView), not in the
    // grid: a pane taller than its column scrolls, and the view stays whole
    // in what the column shows.
    empty_ = new UnavailableView(QStringLiteral("doc.text.magnifyingglass"), QString(), QString(), area);
    empty_->setObjectName(QStringLiteral("jobs.empty"));
    empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
    return area;
}

JobsView::~JobsView() = default;

QStringList JobsView::otherQueues() const
{
    QStringList names;
    for (const auto& printer : otherPrinters())
        names << printer.name;
    return names;
}

std::vector<PrinterSummary> JobsView::otherPrinters() const
{
    std::vector<PrinterSummary> others;
    if (!store_) return others;
    for (const auto& printer : store_->printers())
        if (printer.named && printer.name != model_->queue()) others.push_back(printer);
    return others;
}

bool JobsView::hasOtherQueue() const
{
    if (!store_) return false;
    const auto& printers = store_->printers();
    // The same test as otherPrinters, without building the list.
    return std::any_of(printers.begin(), printers.end(),
        [this](const auto& printer) { return printer.named && printer.name != model_->queue(); });
}

void JobsView::refresh()
{
    const auto& ids = model_->selection();
    // Each button follows whether the detail model allows its action on the current selection.
    cancel_->setEnabled(model_->canPerform(JobAction::cancel(), ids));
    hold_->setEnabled(model_->canPerform(JobAction::hold(), ids));
    release_->setEnabled(model_->canPerform(JobAction::release(), ids));
    // The destinations are listed when the menu opens.
    moveTo_->setEnabled(model_->canPerform(JobAction::move({}), ids) && hasOtherQueue());
    progress_->setVisible(model_->isWorking());
    refreshEmptyState();
}

void JobsView::refreshEmptyState()
{
    QString title = QStringLiteral("No Active Jobs");
    // The empty-state title names the filter shown; every filter other than completed and all
    // reads "No Active Jobs".
    if (model_->jobFilter() == JobFilter::completed) title = QStringLiteral("No Completed Jobs");
    if (model_->jobFilter() == JobFilter::all) title = QStringLiteral("No Jobs");
    empty_->setContent(QStringLiteral("doc.text.magnifyingglass"), title, QString());
    placeEmptyView();
}

void JobsView::fillMoveMenu(MoveToMenu* menu, const std::set<int>& ids)
{
    // The menu's callback may run after the view is gone; the guard skips the move then.
    QPointer<JobsView> view(this);
    // Each destination as the list offers it now: a queue of that name added
    // while the menu shows it is not moved to.
    QHash<QString, std::optional<DudiVed::QueueSnapshot::Opened>> offered;
    QStringList names;
    for (const auto& printer : otherPrinters()) {
        names << printer.name;
        offered.insert(printer.name, printer.listed(QStringLiteral("Move To")));
    }
    menu->setQueues(
        names, [](const QString& name) { return Texts::shown(name); }, QStringLiteral("jobs.moveTo."),
        [view, ids, offered](const QString& name) {
            // The shown name is turned back into bytes for the move.
            if (view) view->model_->perform(JobAction::move(Texts::bytes(name)), ids, offered.value(name));
        });
}

QMenu* JobsView::jobMenu(const std::set<int>& ids, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("jobs.menu"));
    menu->setToolTipsVisible(true);
    // ids is taken by reference only while the menu is built; each triggered handler keeps its own
    // copy, since the menu outlives this call.
    const auto entry = [this, menu, &ids](const QString& title, const QString& symbol, const JobAction& action) {
        auto* item = menu->addAction(title);
        // Object names come from the lowercased title, as in jobs.menu.cancel.
        item->setObjectName(QStringLiteral("jobs.menu.") + title.toLower());
        Symbols::apply(item, symbol);
        item->setEnabled(model_->canPerform(action, ids));
        connect(item, &QAction::triggered, this, [this, action, ids] { run(action, ids); });
    };
    entry(QStringLiteral("Cancel"), QStringLiteral("xmark.circle"), JobAction::cancel());
    entry(QStringLiteral("Hold"), QStringLiteral("pause.circle"), JobAction::hold());
    entry(QStringLiteral("Release"), QStringLiteral("play.circle"), JobAction::release());
    auto* move = new MoveToMenu(QStringLiteral("Move To"), menu);
    menu->addMenu(move);
    move->setObjectName(QStringLiteral("jobs.menu.moveTo"));
    move->menuAction()->setObjectName(QStringLiteral("jobs.menu.moveTo"));
    Symbols::apply(move->menuAction(), QStringLiteral("arrow.right.circle"));
    fillMoveMenu(move, ids);
    // Without a destination the submenu would open empty.
    move->setEnabled(model_->canPerform(JobAction::move({}), ids) && !move->isEmpty());
    menu->addSeparator();
    auto* copyItem = menu->addAction(QStringLiteral("Copy"));
    copyItem->setObjectName(QStringLiteral("jobs.menu.copy"));
    Symbols::apply(copyItem, QStringLiteral("doc.on.doc"));
    // Copy needs at least one job; a click on empty space gives an empty set.
    copyItem->setEnabled(!ids.empty());
    connect(copyItem, &QAction::triggered, this, [this, ids] { copy(ids); });
    return menu;
}

std::set<int> JobsView::menuIDs(const QPoint& viewportPoint) const
{
    const QModelIndex index = table_->indexAt(viewportPoint);
    if (!index.isValid()) return {};
    const int id = tableModel_->job(index.row()).id;
    // A click on a selected row acts on the whole selection; a click on any other row acts on that
    // job alone, leaving the selection as it is.
    if (model_->selection().count(id) != 0) return model_->selection();
    return { id };
}

void JobsView::popUp(QMenu* menu, const QPoint& globalPoint)
{
    // Only one menu is open at a time; opening another closes the one before.
    if (openMenu_) openMenu_->close();
    openMenu_ = menu;
    // Each menu is made anew for each opening and deleted once closed.
    openMenu_->setAttribute(Qt::WA_DeleteOnClose);
    openMenu_->popup(globalPoint);
}

void JobsView::showContextMenu(const QPoint& point)
{
    popUp(jobMenu(menuIDs(point), this), table_->viewport()->mapToGlobal(point));
}

QMenu* JobsView::columnMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("jobs.columnMenu"));
    menu->setToolTipsVisible(true);
    auto* header = table_->horizontalHeader();
    // Shown columns are counted first, so the last one's item can be disabled.
    int visible = 0;
    for (auto column : allJobColumns)
        if (!header->isSectionHidden(logicalIndex(column))) ++visible;
    for (auto column : allJobColumns) {
        auto* item = menu->addAction(title(column));
        item->setObjectName(QStringLiteral("jobs.column.") + columnID(column));
        item->setCheckable(true);
        const bool shown = !header->isSectionHidden(logicalIndex(column));
        item->setChecked(shown);
        // The last shown column stays.
        item->setEnabled(!(shown && visible == 1));
        // Each toggle goes through setColumnHidden, which also refuses to hide the last shown
        // column.
        connect(item, &QAction::toggled, this, [this, column](bool on) { setColumnHidden(column, !on); });
    }
    return menu;
}

void JobsView::showColumnMenu(const QPoint& point)
{
    popUp(columnMenu(this), table_->horizontalHeader()->mapToGlobal(point));
}

void JobsView::setColumnHidden(JobColumn column, bool hidden)
{
    auto* header = table_->horizontalHeader();
    const int logical = logicalIndex(column);
    // Nothing to do when the column is already as asked.
    if (header->isSectionHidden(logical) == hidden) return;
    // Hiding is refused while only one column is shown, so the table never has none.
    if (hidden && header->count() - header->hiddenSectionCount() <= 1) return;
    // The header reports the hidden or shown section's width; that is no
    // choice of the user's. The other columns take up the room.
    fitting_ = true;
    header->setSectionHidden(logical, hidden);
    fitting_ = false;
    // A column shown again adds its header hint to its floor, so floors are measured again before
    // fitting and saving.
    measureColumns();
    fitColumns();
    saveLayout();
}

void JobsView::columnResized(int logical, int, int newSize)
{
    // Resizes made by restoring or fitting are not the user's and are ignored, as are sections
    // outside allJobColumns.
    if (restoring_ || fitting_ || logical < 0 || logical >= static_cast<int>(allJobColumns.size())) return;
    auto* header = table_->horizontalHeader();
    // Hiding a column reports a width of 0; that is no resize.
    if (newSize == 0 || header->isSectionHidden(logical)) return;
    const auto bounds = widths(allJobColumns[static_cast<std::size_t>(logical)]);
    // A dragged width is held to the column's bounds: ID dragged to 100 becomes 80. The
    // resizeSection below calls back with 80, which equals its clamp, and that call saves.
    const int clamped = std::clamp(newSize, bounds.minimum, bounds.maximum);
    preferred_[static_cast<std::size_t>(logical)] = clamped;
    chosen_[static_cast<std::size_t>(logical)] = true;
    if (clamped != newSize) {
        header->resizeSection(logical, clamped);
        return;
    }
    // Saved only when the width needed no clamping; otherwise the resize called back above saves
    // it.
    saveLayout();
}

int JobsView::preferredWidth(JobColumn column) const
{
    // The width kept for the column, chosen or default, by logical section.
    return preferred_[static_cast<std::size_t>(logicalIndex(column))];
}

bool JobsView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == table_->viewport() && event->type() == QEvent::Resize) {
        fitColumns();
        placeEmptyView();
    }
    if (watched == bar_ && event->type() == QEvent::Resize) fitButtons();
    // Events go on to their targets; the filter only watches them.
    return QWidget::eventFilter(watched, event);
}

void JobsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // What the columns around the pane scroll moves the table in and out of
    // sight.
    for (QWidget* above = parentWidget(); above; above = above->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(above))
            connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &JobsView::placeEmptyView,
                Qt::UniqueConnection);
    }
    placeEmptyView();
    fitButtons();
}

void JobsView::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A taller header moves the table further out of sight.
    placeEmptyView();
}

void JobsView::placeEmptyView()
{
    QWidget* viewport = table_->viewport();
    // The part of the table's rows the window shows; all of them while the
    // table is not on screen.
    const QRect shown = viewport->isVisible() ? viewport->visibleRegion().boundingRect() : viewport->rect();
    // Where that part is too short for the title, the view waits until it
    // is scrolled into sight rather than show half a line.
    const bool fits = shown.height() >= empty_->leastHeight(shown.width());
    // Shown only when there are no jobs and the visible part is tall enough.
    empty_->setVisible(model_->jobs().empty() && fits);
    if (!fits) return;
    // The visible part's corner is mapped into the area's coordinates, where the empty view lives.
    const QRect place(viewport->mapTo(empty_->parentWidget(), shown.topLeft()), shown.size());
    // Set only when changed, to spare a relayout on every scroll step.
    if (empty_->geometry() != place) empty_->setGeometry(place);
}

void JobsView::fitButtons()
{
    // The job buttons show their titles while the bar has room for them
    // beside the filter, else their symbols alone (their help texts and
    // accessible names keep the titles).
    const std::array<QToolButton*, 4> buttons = { cancel_, hold_, release_, moveTo_ };
    auto* row = qobject_cast<QBoxLayout*>(bar_->layout());
    // Needed width: both margins, the filter's hint, two spacings, the spinner's hint, and then
    // one spacing and the titled width for each of the four buttons.
    int needed = row->contentsMargins().left() + row->contentsMargins().right()
        + bar_->findChild<QWidget*>(QStringLiteral("jobs.filter"))->sizeHint().width() + 2 * row->spacing()
        + progress_->sizeHint().width();
    for (QToolButton* button : buttons)
        needed += row->spacing() + titledWidth(button);
    // All four buttons switch together, so the bar never mixes titled and bare buttons.
    const auto style = bar_->width() >= needed ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
    for (QToolButton* button : buttons)
        if (button->toolButtonStyle() != style) button->setToolButtonStyle(style);
}

int JobsView::titledWidth(QToolButton* button)
{
    // The width the button has with its title, whatever it shows now.
    if (button->toolButtonStyle() == Qt::ToolButtonTextBesideIcon) return button->sizeHint().width();
    // The style is switched only to read its size hint and is then set back.
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const int width = button->sizeHint().width();
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return width;
}

bool JobsView::measureColumns()
{
    auto* header = table_->horizontalHeader();
    const QFontMetrics metrics(table_->font());
    std::vector<int> floors;
    // Floors are kept per logical section in allJobColumns order, the order fitColumns reads them
    // in.
    for (auto column : allJobColumns) {
        const auto bounds = widths(column);
        const int logical = logicalIndex(column);
        int floor = bounds.minimum;
        // Names and reasons are elided; the other columns keep their header
        // with room for the sort indicator, and their texts, whole.
        if (column != JobColumn::name && column != JobColumn::reasons) {
            const bool hidden = header->isSectionHidden(logical);
            // A hidden section's header hint is left out, so a hidden column does not hold its
            // floor up.
            if (!hidden) floor = std::max(floor, header->sectionSizeHint(logical));
            for (const auto& text : tableModel_->widestTexts(column))
                floor = std::max(floor, metrics.horizontalAdvance(text) + 2 * PaddedDelegate::padding);
        }
        // Clamped, so a floor never passes the column's greatest width.
        floors.push_back(std::clamp(floor, bounds.minimum, bounds.maximum));
    }
    // Unchanged floors return false, so callers refit only when a floor moved.
    if (floors == floors_) return false;
    floors_ = std::move(floors);
    return true;
}

namespace {

// Takes up to `excess` points from the columns, from each in proportion to
// what it has above its floor; gives what is still to be taken.
int narrow(std::vector<int>& width, const std::vector<int>& floor, const std::vector<std::size_t>& columns, int excess)
{
    // Total width the columns have above their floors, summed in a long.
    long room = 0;
    for (auto i : columns)
        room += width[i] - floor[i];
    // Nothing asked for or no room: the whole excess is still to be taken.
    if (excess <= 0 || room <= 0) return excess;
    // When the room is no more than the excess, every column goes down to its floor and the rest
    // is given back.
    if (room <= excess) {
        for (auto i : columns)
            width[i] = floor[i];
        return excess - static_cast<int>(room);
    }
    int taken = 0;
    for (auto i : columns) {
        // Each column gives its share of the excess: with 30 to take and 60 and 40 above floor,
        // the cuts are 18 and 12.
        const int cut = static_cast<int>(long(width[i] - floor[i]) * excess / room);
        width[i] -= cut;
        taken += cut;
    }
    // What rounding left comes a point at a time from the columns with room.
    for (auto i : columns) {
        // With 5 to take and 3 above floor in each of three columns, the shares are 1 each; the
        // loop then takes one more point from the first two.
        if (taken == excess) break;
        if (width[i] > floor[i]) {
            --width[i];
            ++taken;
        }
    }
    return excess - taken;
}

} // namespace

void JobsView::fitColumns()
{
    // Skipped while fitting or restoring, and before measureColumns has filled floors_.
    if (fitting_ || restoring_ || floors_.empty()) return;
    auto* header = table_->horizontalHeader();
    const int available = table_->viewport()->width();
    // Before the first layout the viewport has no width, and nothing is fitted then.
    if (available <= 0) return;
    // Per shown column: its width, the least it may be narrowed to, and
    // whether it is one of the columns that elide well.
    std::vector<int> shown;
    std::vector<int> width;
    std::vector<int> floor;
    std::vector<std::size_t> eliding;
    std::vector<std::size_t> others;
    // Walked in visual order with hidden sections left out; i is a column's place among the shown
    // ones.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical)) continue;
        const auto index = static_cast<std::size_t>(logical);
        const auto column = allJobColumns[index];
        const auto bounds = widths(column);
        const std::size_t i = shown.size();
        shown.push_back(logical);
        // A width the user chose is kept as it is.
        if (chosen_[index]) {
            width.push_back(std::clamp(preferred_[index], bounds.minimum, bounds.maximum));
            floor.push_back(width.back());
            continue;
        }
        // Other columns start at their kept width, raised to the floor when that is wider.
        width.push_back(std::max(preferred_[index], floors_[index]));
        floor.push_back(floors_[index]);
        (column == JobColumn::name || column == JobColumn::reasons ? eliding : others).push_back(i);
    }
    int used = 0;
    for (int w : width)
        used += w;
    if (used > available) {
        // Names and reasons give way first, then the others down to what
        // their texts need; past that the table scrolls.
        narrow(width, floor, others, narrow(width, floor, eliding, used - available));
    } else {
        // Room to spare goes to Reasons, else to the first column with room.
        int spare = available - used;
        std::vector<std::size_t> order = eliding;
        // Reasons is moved ahead of Name; the other columns follow. Each takes spare width up to
        // its maximum, so a Reasons column that is shown and not chosen takes it all.
        std::stable_partition(order.begin(), order.end(),
            [&](std::size_t i) { return allJobColumns[static_cast<std::size_t>(shown[i])] == JobColumn::reasons; });
        order.insert(order.end(), others.begin(), others.end());
        for (std::size_t i : order) {
            if (spare <= 0) break;
            const int room = widths(allJobColumns[static_cast<std::size_t>(shown[i])]).maximum - width[i];
            const int added = std::min(spare, room);
            width[i] += added;
            spare -= added;
        }
    }
    // fitting_ keeps these resizes from counting as the user's choice in columnResized.
    fitting_ = true;
    for (std::size_t i = 0; i < shown.size(); ++i)
        header->resizeSection(shown[i], width[i]);
    fitting_ = false;
}

void JobsView::saveLayout() const
{
    // Restoring moves and resizes sections; saving halfway would overwrite the saved layout.
    if (restoring_) return;
    const auto* header = table_->horizontalHeader();
    QJsonArray columns;
    // Columns are saved in their visual order, as objects such as {"id":"name","visible":true}.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        const auto column = allJobColumns[static_cast<std::size_t>(logical)];
        const bool hidden = header->isSectionHidden(logical);
        QJsonObject entry;
        entry.insert(QStringLiteral("id"), columnID(column));
        entry.insert(QStringLiteral("visible"), !hidden);
        // Only a width the user chose; the others follow the pane. A hidden
        // section reports no width: keep the one it is to have again.
        if (chosen_[static_cast<std::size_t>(logical)])
            entry.insert(QStringLiteral("width"), preferred_[static_cast<std::size_t>(logical)]);
        columns.append(entry);
    }
    SettingsWriter::write(QLatin1String(layoutKey),
        QString::fromUtf8(
            QJsonDocument(QJsonObject { { QStringLiteral("columns"), columns } }).toJson(QJsonDocument::Compact)));
}

void JobsView::restoreLayout()
{
    const QByteArray saved = SettingsWriter::value(QLatin1String(layoutKey)).toString().toUtf8();
    // Nothing saved keeps the default layout.
    if (saved.isEmpty()) return;
    const QJsonDocument document = QJsonDocument::fromJson(saved);
    // Text that is not a JSON object is ignored and the default layout kept.
    if (!document.isObject()) return;
    const QJsonArray columns = document.object().value(QStringLiteral("columns")).toArray();
    restoring_ = true;
    auto* header = table_->horizontalHeader();
    int position = 0;
    std::set<JobColumn> seen;
    for (const auto& value : columns) {
        const QJsonObject entry = value.toObject();
        const auto column = jobColumnFromID(entry.value(QStringLiteral("id")).toString());
        // Unknown ids and repeated columns are skipped.
        if (!column || !seen.insert(*column).second) continue;
        const int logical = logicalIndex(*column);
        // Each listed column moves to the next visual position, so listed columns come first in
        // saved order and unlisted ones follow in their own order.
        header->moveSection(header->visualIndex(logical), position++);
        const auto bounds = widths(*column);
        // A missing width gives the ideal width, which then counts as not chosen.
        const int width = entry.value(QStringLiteral("width")).toInt(bounds.ideal);
        preferred_[static_cast<std::size_t>(logical)] = std::clamp(width, bounds.minimum, bounds.maximum);
        // Layouts saved before only the chosen widths were kept list every
        // column's; one at its default width was not the user's choice.
        chosen_[static_cast<std::size_t>(logical)] = width != bounds.ideal;
        header->resizeSection(logical, preferred_[static_cast<std::size_t>(logical)]);
        // A column without a visible entry is shown.
        header->setSectionHidden(logical, !entry.value(QStringLiteral("visible")).toBool(true));
    }
    // Never all hidden.
    if (header->hiddenSectionCount() >= header->count()) header->setSectionHidden(0, false);
    restoring_ = false;
}

void JobsView::syncSelectionToView()
{
    // A model-side selection caused by the view is not pushed back to it.
    if (syncing_) return;
    syncing_ = true;
    QItemSelection rows;
    for (int id : model_->selection()) {
        const int row = tableModel_->row(id);
        // Selected jobs that are not in the listing are left out.
        if (row < 0) continue;
        // Each row is selected from its first to its last column.
        rows.select(tableModel_->index(row, 0), tableModel_->index(row, tableModel_->columnCount() - 1));
    }
    // ClearAndSelect replaces the view's selection; the selectionChanged it emits is ignored while
    // syncing_ is set.
    table_->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
}

void JobsView::viewSelectionChanged()
{
    if (syncing_) return;
    std::set<int> ids;
    // Selected rows are turned into job ids through the sort order.
    for (const auto& index : table_->selectionModel()->selectedRows())
        ids.insert(tableModel_->job(index.row()).id);
    // The model's selectionChanged handler runs during this call; syncing_ makes its sync back to
    // the view return at once.
    syncing_ = true;
    model_->setSelection(std::move(ids));
    syncing_ = false;
    refresh();
}

void JobsView::run(const JobAction& action, const std::set<int>& ids) { model_->perform(action, ids); }

void JobsView::copy(const std::set<int>& ids)
{
    auto* clipboard = QGuiApplication::clipboard();
    // The clipboard is cleared before the detail model's text for the jobs is set.
    clipboard->clear();
    clipboard->setText(model_->copyText(ids));
}
