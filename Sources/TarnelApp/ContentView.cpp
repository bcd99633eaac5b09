/*
 * Shows the queues held by a PrinterStore as a list, with a status line and a summary beneath it
 * and an alert for the store's current failure. The store owns the data and signals each change,
 * and each slot here redraws from the store's getters. Loading starts on the first show with a
 * refresh and then the PPDs. The Refresh command refreshes and bumps the revision, whose signal
 * loads the PPDs again.
 */
#include "TarnelApp/ContentView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QSettings>
#include <QVBoxLayout>

ContentView::ContentView(QWidget* parent)
    : QWidget(parent)
    , store_(new PrinterStore(this))
{
    setObjectName(QStringLiteral("contentView"));
    QSettings settings;
    if (settings.contains(QStringLiteral("selectedQueue")))
        selection_ = settings.value(QStringLiteral("selectedQueue")).toString();
    tab_ = settings.value(QStringLiteral("detailTab"), QStringLiteral("jobs")).toString();

    queueList_ = new QListWidget(this);
    queueList_->setObjectName(QStringLiteral("queueList"));
    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName(QStringLiteral("statusLine"));
    statusLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summaryLabel_ = new QLabel(this);
    summaryLabel_->setObjectName(QStringLiteral("summaryLine"));

    auto* statusBar = new QHBoxLayout;
    statusBar->setContentsMargins(8, 4, 8, 4);
    statusBar->addWidget(statusLabel_, 1);
    statusBar->addWidget(summaryLabel_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(queueList_, 1);
    layout->addLayout(statusBar);

    refreshAction_ = new QAction(tr("Refresh"), this);
    refreshAction_->setObjectName(QStringLiteral("refresh"));
    refreshAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    refreshAction_->setShortcutContext(Qt::WindowShortcut);
    addAction(refreshAction_);
    connect(refreshAction_, &QAction::triggered, this, [this] { refreshCommand(); });

    connect(store_, &PrinterStore::printersChanged, this, &ContentView::showQueues);
    connect(store_, &PrinterStore::defaultPrinterChanged, this, &ContentView::showQueues);
    connect(store_, &PrinterStore::statusLineChanged, this, &ContentView::showStatus);
    connect(store_, &PrinterStore::summaryLineChanged, this, &ContentView::showStatus);
    // The command is disabled while a refresh runs, so it cannot start overlapping refreshes.
    connect(store_, &PrinterStore::isRefreshingChanged, this,
        [this] { refreshAction_->setEnabled(!store_->isRefreshing()); });
    // Every revision bump, such as the one refreshCommand makes, reloads the PPDs.
    connect(store_, &PrinterStore::revisionChanged, this, [this] { store_->loadPPDs(); });
    connect(store_, &PrinterStore::failureChanged, this, &ContentView::showFailure);
    // Draws the status once so the labels show the store's initial lines before any signal
    // arrives.
    showStatus();
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // started_ limits the start-up load to the first show; later show events do nothing.
    if (!started_) {
        started_ = true;
        startUp();
    }
}

QCoro::Task<> ContentView::startUp()
{
    // The store is a child of this view, so it can be destroyed while the coroutine waits; the
    // QPointer turns that into a null check before the second step.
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

void ContentView::showQueues()
{
    queueList_->clear();
    for (const auto& printer : store_->printers()) {
        QString line = printer.name;
        if (store_->defaultPrinter() == printer.name) line += tr(" (default)");
        line += QStringLiteral(" — ") + printer.stateSummary();
        auto* item = new QListWidgetItem(line, queueList_);
        // The default mark and the state appear only in the display text; UserRole keeps the bare
        // queue name for lookups.
        item->setData(Qt::UserRole, printer.name);
        if (const auto second = printer.secondaryLine()) item->setToolTip(*second);
    }
}

void ContentView::showStatus()
{
    const QString& line = store_->statusLine();
    statusLabel_->setText(line);
    // Lines starting with "ERROR" are drawn red; any other line clears the style sheet back to the
    // default look.
    statusLabel_->setStyleSheet(line.startsWith(QStringLiteral("ERROR")) ? QStringLiteral("color: red;") : QString());
    summaryLabel_->setText(store_->summaryLine());
}

void ContentView::showFailure()
{
    if (alert_) {
        // Disconnecting first keeps the old alert's finished handler from running when it closes,
        // since that handler would clear alert_ and dismiss the failure about to be shown.
        alert_->disconnect(this);
        alert_->close();
        alert_->deleteLater();
    }
    const auto& failure = store_->failure();
    if (!failure) return;
    alert_ = new QMessageBox(QMessageBox::Warning, failure->title, failure->message, QMessageBox::Ok, this);
    alert_->setObjectName(QStringLiteral("failureAlert"));
    alert_->setAttribute(Qt::WA_DeleteOnClose);
    // When the alert closes, the pointer is cleared and the store is told the failure has been
    // seen.
    connect(alert_, &QMessageBox::finished, this, [this] {
        alert_ = nullptr;
        store_->dismissFailure();
    });
    // open() shows the box window-modal and returns at once, instead of blocking in a nested event
    // loop as exec() would.
    alert_->open();
}
