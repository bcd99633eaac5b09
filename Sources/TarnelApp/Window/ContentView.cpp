#include "TarnelApp/Window/ContentView.h"

#include "DudiVed/Base/UTF8.h"
#include "TarnelApp/Core/SettingsWriter.h"
#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/Core/Workers.h"
#include "TarnelApp/Detail/PrinterDetailView.h"
#include "TarnelApp/OptionsEditor/OptionsModel.h"
#include "TarnelApp/Sheets/AddPrinterModel.h"
#include "TarnelApp/Sheets/AddPrinterSheet.h"
#include "TarnelApp/Sheets/QuickActionModel.h"
#include "TarnelApp/Sheets/QuickActionSheet.h"
#include "TarnelApp/Widgets/HairlineSplitter.h"
#include "TarnelApp/Widgets/MessageBoxes.h"
#include "TarnelApp/Widgets/UnavailableView.h"
#include "TarnelApp/Window/ConfirmationDialogs.h"
#include "TarnelApp/Window/DetailScroller.h"
#include "TarnelApp/Window/QueueCommands.h"
#include "TarnelApp/Window/StatusBar.h"
#include "TarnelApp/Window/Toolbar.h"

#include <QAction>
#include <QLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroFuture>

namespace {

const QString selectedQueueKey = QStringLiteral("selectedQueue");
const QString detailTabKey = QStringLiteral("detailTab");

// A queue name is stored as text, or as its bytes when it is not UTF-8 (text
// would store a replacement character, the name of another queue).
QVariant storableQueue(const QString& queue)
{
    const std::string bytes = Texts::bytes(queue);
    if (DudiVed::UTF8::isValid(bytes)) return queue;
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString storedQueue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        return Texts::name(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
    return value.toString();
}

} // namespace

ContentView::ContentView(QWidget* parent)
    : QWidget(parent)
    , store_(new PrinterStore(this))
{
    setObjectName(QStringLiteral("contentView"));
    readRememberedState();
    buildToolbar();
    buildSidebar();
    buildDetailColumn();
    layOut(qobject_cast<QMainWindow*>(parent));
    followStore();

    replaceSelectionModels(OptionsLoad::reported);
    showToolbar();
    showDetail();
    showStatus();
}

void ContentView::readRememberedState()
{
    // What a window before this one remembered.
    SettingsWriter::flush();
    QSettings settings;
    if (settings.contains(selectedQueueKey)) selection_ = storedQueue(settings.value(selectedQueueKey));
    tab_ = detailTabFromRawValue(settings.value(detailTabKey).toString()).value_or(DetailTab::jobs);
}

void ContentView::buildToolbar()
{
    // The toolbar's queue commands follow the selection only; the rows' menu
    // has its own, aimed at the row it opens on.
    commands_ = new QueueCommands(*store_, sidebarActions(), this);
    rowCommands_ = new QueueCommands(*store_, sidebarActions(), this);
    toolbar_ = new WindowToolbar(*commands_, this);
    connect(toolbar_, &WindowToolbar::tabChosen, this, &ContentView::setDetailTab);
    connect(toolbar_->addPrinterAction(), &QAction::triggered, this, &ContentView::addPrinter);
    connect(toolbar_->refreshAction(), &QAction::triggered, this, [this] { refreshCommand(); });
    // Ctrl+R and Ctrl+N also reach the window when the toolbar is hidden.
    addAction(toolbar_->refreshAction());
    addAction(toolbar_->addPrinterAction());
}

void ContentView::buildSidebar()
{
    Binding<std::optional<QString>> selection { [this] { return selection_; },
        [this](const std::optional<QString>& queue) { selectFromList(queue); } };
    Binding<QString> search { [this] { return search_; }, [this](const QString& text) { search_ = text; } };
    sidebar_ = new SidebarView(*store_, std::move(selection), std::move(search), *rowCommands_, this);
    sidebar_->setMinimumWidth(220);
    sidebar_->setMaximumWidth(400);
}

void ContentView::buildDetailColumn()
{
    detailStack_ = new QStackedWidget(this);
    detailStack_->setObjectName(QStringLiteral("detail"));
    auto* placeholderPage = new QWidget(detailStack_);
    placeholder_ = new UnavailableView(QStringLiteral("printer"), QStringLiteral("Select a Printer"),
        QStringLiteral("Choose a queue in the sidebar."), placeholderPage);
    placeholder_->setObjectName(QStringLiteral("detailPlaceholder"));
    auto* placeholderLayout = new QVBoxLayout(placeholderPage);
    placeholderLayout->setContentsMargins(0, 0, 0, 30);
    placeholderLayout->addWidget(placeholder_);
    detailStack_->addWidget(placeholderPage);

    // The detail column follows a new queue list from a timer, so that the
    // event loop draws the list and takes input before a pane is built for
    // the selection.
    detailTimer_ = new QTimer(this);
    detailTimer_->setSingleShot(true);
    detailTimer_->setInterval(0);
    connect(detailTimer_, &QTimer::timeout, this, &ContentView::followList);
}

void ContentView::layOut(QMainWindow* window)
{
    splitter_ = new HairlineSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("splitView"));
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(1);
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(new DetailScroller(detailStack_, this));
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({ 270, 710 });

    statusBar_ = new StatusBar(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (window)
        window->addToolBar(Qt::TopToolBarArea, toolbar_);
    else
        layout->addWidget(toolbar_);
    layout->addWidget(splitter_, 1);
    layout->addWidget(statusBar_);
}

void ContentView::followStore()
{
    connect(store_, &PrinterStore::printersChanged, this, [this] {
        showToolbar();
        detailTimer_->start();
    });
    for (auto changed : { &PrinterStore::isRefreshingChanged, &PrinterStore::defaultPrinterChanged })
        connect(store_, changed, this, &ContentView::showToolbar);
    // Of the drivers loading one after another, only the selected queue's
    // changes the toolbar.
    connect(store_, &PrinterStore::driverChanged, this, [this](const QString& queue) {
        if (queue == selection_) showToolbar();
    });
    connect(store_, &PrinterStore::statusLineChanged, this, &ContentView::showStatus);
    connect(store_, &PrinterStore::summaryLineChanged, this, &ContentView::showStatus);
    // Drivers load on every new revision, and for a queue just added once a
    // list has it.
    for (auto changed : { &PrinterStore::revisionChanged, &PrinterStore::changedQueuesListed })
        connect(store_, changed, this, [this] { store_->loadPPDs(); });
    connect(store_, &PrinterStore::failureChanged, this, &ContentView::showFailure);
}

ContentView::~ContentView() = default;

const std::vector<std::string>& ContentView::modifyAttributes()
{
    static const std::vector<std::string> names = { "printer-name", "printer-state", "printer-state-reasons",
        "printer-state-message", "printer-is-accepting-jobs", "printer-is-shared", "device-uri",
        "printer-make-and-model", "printer-info", "printer-location", "queued-job-count", "printer-uuid" };
    return names;
}

std::optional<PrinterSummary> ContentView::selectedPrinter() const
{
    if (!selection_) return std::nullopt;
    for (const auto& printer : store_->printers())
        if (printer.name == *selection_) return printer;
    return std::nullopt;
}

QString ContentView::title() const { return selection_ ? Texts::shown(*selection_) : QStringLiteral("Tarnel"); }

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!started_) {
        started_ = true;
        buildRememberedPane();
        startUp();
    }
}

QCoro::Task<> ContentView::startUp()
{
    QPointer<PrinterStore> store(store_);
    co_await store->refresh();
    if (store) co_await store->loadPPDs();
}

QCoro::Task<> ContentView::refreshCommand()
{
    QPointer<PrinterStore> store(store_);
    co_await store->refresh();
    if (store) store->incrementRevision();
}

// --- Selection ---------------------------------------------------------------------

void ContentView::selectFromList(const std::optional<QString>& queue)
{
    if (queue == selection_) return;
    if (options_ && options_->hasChanges()) {
        proposedSelection_ = queue;
        if (discardDialog_) discardDialog_->close();
        discardDialog_ = ConfirmationDialogs::make(this, QStringLiteral("discardDialog"),
            ConfirmationDialogs::discardTitle(selection_), ConfirmationDialogs::discardMessage(options_->changeCount()),
            QStringLiteral("Discard Changes"), QStringLiteral("Keep Editing"), [self = QPointer<ContentView>(this)] {
                if (self) self->setSelection(self->proposedSelection_);
            });
        discardDialog_->open();
        return;
    }
    setSelection(queue);
}

void ContentView::setSelection(const std::optional<QString>& queue, OptionsLoad optionsLoad)
{
    if (queue == selection_) return;
    selection_ = queue;
    if (selection_)
        SettingsWriter::write(selectedQueueKey, storableQueue(*selection_));
    else
        SettingsWriter::remove(selectedQueueKey);
    emit titleChanged(title());
    replaceSelectionModels(optionsLoad);
    sidebar_->syncSelection();
    showToolbar();
    // The selected queue's pane is built in parts between events, as at
    // start-up; until it shows, a few turns later, the pane of the queue
    // left stays on screen, no longer the detail pane (whatever it does
    // still acts on the queue it shows).
    if (pane_ && !showsSelection(pane_)) pane_->setObjectName(QString());
    followList();
}

void ContentView::replaceSelectionModels(OptionsLoad optionsLoad)
{
    // A dropped model's loads and actions may still end; they report nothing.
    if (detail_) detail_->silence();
    if (selection_) {
        detail_ = PrinterDetailModel::create(*selection_, store_);
        // The editor's status lines go to the store while the store exists.
        options_ = OptionsModel::create(*selection_, [store = QPointer<PrinterStore>(store_)](const QString& line) {
            if (store) store->report(line);
        });
        if (optionsLoad == OptionsLoad::quiet) options_->quietNextLoad();
    } else {
        detail_.reset();
        options_.reset();
    }
}

void ContentView::setDetailTab(DetailTab tab)
{
    if (tab == tab_) return;
    tab_ = tab;
    SettingsWriter::write(detailTabKey, rawValue(tab));
    showToolbar();
    showDetail();
}

// --- Detail column -----------------------------------------------------------------

PrinterDetailView* ContentView::buildPane()
{
    return new PrinterDetailView(detail_, options_, store_, tab_, detailStack_);
}

void ContentView::buildRememberedPane()
{
    if (!detail_ || !options_ || pane_ || builtPane_) return;
    // The queue selected when the window was last closed is most likely
    // listed again. Its pane, built as the window is first shown and put in
    // the stack (hidden), counts toward the window's size before the window
    // is first drawn: the window does not widen under the user, and get
    // drawn again whole, when the list arrives and the pane appears. Built
    // any earlier, its size would not yet be bounded by the screen.
    builtPane_ = buildPane();
    detailStack_->addWidget(builtPane_);
    builtPane_->hide();
}

void ContentView::dropBuiltPane()
{
    if (!builtPane_) return;
    detailStack_->removeWidget(builtPane_);
    builtPane_->deleteLater();
    builtPane_ = nullptr;
}

bool ContentView::wantsPane() const { return detail_ && options_ && selectedPrinter(); }

bool ContentView::showsSelection(const PrinterDetailView* pane) const { return pane && pane->model() == detail_; }

void ContentView::followList()
{
    if (wantsPane() && !showsSelection(pane_)) {
        // Building a pane and drawing it take a good part of a frame: the
        // pane grows one part per turn of the event loop, off screen, so that
        // the list stays drawn and takes input in between.
        if (!showsSelection(builtPane_)) {
            dropBuiltPane();
            builtPane_ = PrinterDetailView::inSteps(detail_, options_, store_, tab_, detailStack_);
            builtPane_->hide();
            detailTimer_->start();
            return;
        }
        if (!builtPane_->buildStep()) {
            detailTimer_->start();
            return;
        }
    }
    showDetail();
}

void ContentView::showDetail()
{
    const bool wanted = wantsPane();
    if (pane_ && (!wanted || !showsSelection(pane_))) {
        // A pane shows one queue for its whole life.
        detailStack_->removeWidget(pane_);
        pane_->setObjectName(QString());
        pane_->hide();
        pane_->deleteLater();
        pane_ = nullptr;
    }
    // A pane built ahead for the selection waits for a list that has its
    // queue; the first list read without the queue drops it.
    const bool builtMayShow = !pane_ && showsSelection(builtPane_) && (wanted || !store_->hasLoaded());
    if (builtPane_ && !builtMayShow) dropBuiltPane();
    if (!wanted) {
        detailStack_->setCurrentIndex(0);
        return;
    }
    if (!pane_) {
        if (builtPane_) {
            pane_ = builtPane_;
            builtPane_ = nullptr;
            while (!pane_->buildStep()) { }
        } else {
            pane_ = buildPane();
        }
        // Only the pane on screen carries the name; one built ahead or on
        // its way out has none.
        pane_->setObjectName(QStringLiteral("detailPane"));
        if (detailStack_->indexOf(pane_) < 0) detailStack_->addWidget(pane_);
    }
    if (pane_->tab() != tab_) pane_->setTab(tab_);
    detailStack_->setCurrentWidget(pane_);
}

void ContentView::showToolbar()
{
    const auto selected = selectedPrinter();
    commands_->followSelection(selected);
    rowCommands_->followSelection(selected);
    toolbar_->reflect(selected.has_value(), tab_, store_->isRefreshing());
    // The toolbar's items set the window's least width.
    updateGeometry();
}

QSize ContentView::minimumSizeHint() const
{
    QSize least = QWidget::minimumSizeHint();
    // Wide enough for every item of the toolbar, where the screen has room:
    // the panes below give up their buttons' titles first. Counted from the
    // items themselves: the toolbar's own hint leaves out what it has moved
    // behind its extension button.
    const QScreen* shown = screen();
    if (!shown || !toolbar_) return least;
    const QMargins margins = toolbar_->contentsMargins();
    const int spacing = toolbar_->layout() ? toolbar_->layout()->spacing() : 0;
    int items = margins.left() + margins.right();
    for (QAction* action : toolbar_->actions()) {
        const QWidget* item = action->isVisible() ? toolbar_->widgetForAction(action) : nullptr;
        if (item) items += item->sizeHint().width() + spacing;
    }
    least.setWidth(std::max(least.width(), std::min(items, DetailScroller::windowRoom(shown).width())));
    return least;
}

void ContentView::showStatus() { statusBar_->setTexts(store_->statusLine(), store_->summaryLine()); }

// --- Sidebar callbacks, dialogs and sheets ------------------------------------------

SidebarActions ContentView::sidebarActions()
{
    SidebarActions actions;
    actions.cancelAll = [this](const PrinterSummary& p) { confirmCancelAll(p); };
    actions.deleteQueue = [this](const PrinterSummary& p) { confirmDelete(p); };
    actions.modify = [this](const PrinterSummary& p) { modify(p); };
    actions.quick = [this](const DudiVed::QuickAction& action, const PrinterSummary& p) { quick(action, p.name); };
    return actions;
}

void ContentView::confirmCancelAll(const PrinterSummary& printer)
{
    if (cancelAllDialog_) cancelAllDialog_->close();
    QPointer<PrinterStore> store(store_);
    const QString name = printer.name;
    // The queue the dialog names, as it was listed: a queue of that name added
    // meanwhile keeps its jobs.
    cancelAllDialog_
        = ConfirmationDialogs::make(this, QStringLiteral("cancelAllDialog"), ConfirmationDialogs::cancelAllTitle(name),
            ConfirmationDialogs::cancelAllMessage(name), ConfirmationDialogs::cancelAllButton(printer.jobCount),
            QStringLiteral("Keep Jobs"), [store, name, seen = printer.listed(QStringLiteral("Cancel All Jobs…"))] {
                if (store) store->perform(DudiVed::PrinterAction::cancelAllJobs, name, seen);
            });
    cancelAllDialog_->open();
}

void ContentView::confirmDelete(const PrinterSummary& printer)
{
    if (deleteDialog_) deleteDialog_->close();
    QPointer<ContentView> self(this);
    deleteDialog_ = ConfirmationDialogs::make(this, QStringLiteral("deleteDialog"),
        ConfirmationDialogs::deleteTitle(printer.name),
        ConfirmationDialogs::deleteMessage(printer.name, printer.jobCount),
        ConfirmationDialogs::deleteButton(printer.name), QStringLiteral("Keep Printer"), [self, printer] {
            if (self) self->deleteConfirmed(printer);
        });
    deleteDialog_->open();
}

QCoro::Task<> ContentView::deleteConfirmed(PrinterSummary printer)
{
    QPointer<ContentView> self(this);
    // The queue the dialog named, as it was listed: lpadmin -x deletes by
    // name, also a queue of that name added meanwhile.
    auto deletion = store_->deleteQueue(printer.name, printer.listed(QStringLiteral("Delete Printer…")));
    const bool deleted = co_await deletion;
    if (!self) co_return;
    if (deleted && selection_ == printer.name) setSelection(std::nullopt);
}

QCoro::Task<> ContentView::modify(PrinterSummary printer)
{
    QPointer<ContentView> self(this);
    auto client = store_->client();
    const std::string queue = Texts::bytes(printer.name);
    auto fetchWork = Workers::run(
        Workers::ipp(), [client, queue] { return client->getPrinterAttributes(queue, modifyAttributes()); });
    auto fetched = co_await fetchWork;
    if (!self || !fetched.ok()) co_return;

    auto model = AddPrinterModel::create(*store_, *fetched.value);
    // A modify that may have changed the driver leaves the Options pane with
    // the old driver's rows: it loads them afresh once the run is over,
    // whatever its verdict.
    connect(model.get(), &AddPrinterModel::isRunningChanged, this,
        [self, weak = std::weak_ptr<AddPrinterModel>(model), queue = printer.name] {
            const auto m = weak.lock();
            if (!self || !m || m->isRunning() || m->driver() == AddPrinterModel::Driver::keep) return;
            self->reloadOptions(queue);
        });
    openSheet(addPrinterSheet_, addPrinter_, std::move(model), [](const QString&) {});
}

void ContentView::reloadOptions(const QString& queue)
{
    if (!options_ || selection_ != queue) return;
    // Edits made against the old driver's rows name options it may no longer
    // have; the submission's status line stays.
    options_->revert();
    options_->quietNextLoad();
    options_->load();
}

void ContentView::addPrinter()
{
    QPointer<ContentView> self(this);
    // A new queue becomes the selection, whatever edits the old one had.
    openSheet(addPrinterSheet_, addPrinter_, AddPrinterModel::create(*store_), [self](const QString& queue) {
        // The add's own line ("Added … verified") stays over the load of the
        // new queue's options that an open Options tab starts.
        if (self) self->setSelection(queue, OptionsLoad::quiet);
    });
}

void ContentView::quick(const DudiVed::QuickAction& action, const QString& queue)
{
    openSheet(quickActionSheet_, quickAction_, QuickActionModel::create(action, queue, *store_));
}

template <typename Sheet, typename Model, typename... Extra>
void ContentView::openSheet(
    QPointer<Sheet>& sheet, std::shared_ptr<Model>& slot, std::shared_ptr<Model> model, Extra... extra)
{
    if (sheet) sheet->close();
    slot = std::move(model);
    std::weak_ptr<Model> shown = slot;
    sheet = new Sheet(slot, std::move(extra)..., this);
    connect(sheet, &QDialog::finished, this, [&slot, shown] {
        if (slot == shown.lock()) slot.reset();
    });
    sheet->open();
}

void ContentView::showFailure()
{
    if (alert_) {
        alert_->disconnect(this);
        alert_->close();
    }
    const auto& failure = store_->failure();
    if (!failure) return;
    alert_ = MessageBoxes::openFailure(this, *failure, QStringLiteral("failureAlert"), [this] {
        alert_ = nullptr;
        store_->dismissFailure();
    });
}
