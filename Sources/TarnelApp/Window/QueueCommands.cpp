/*
 * Builds one QAction per queue command and wires each through onTrigger, so that a trigger runs
 * against whatever the current aim's target is. followSelection, hold and releaseSoon decide
 * whether that target is the selected queue or a held row. aim turns it into an Aim (the summary,
 * whether it is the default, whether it has a PPD file), and only when that differs from the last
 * one does showAim retitle and enable the actions. The Quick Actions menu is rebuilt by
 * fillQuickActions, from aim while it is hidden and from aboutToShow otherwise. The store is held
 * through a QPointer, so each use checks it first.
 */
#include "TarnelApp/Window/QueueCommands.h"

#include "DudiVed/Queues/PrinterActions.h"
#include "DudiVed/Queues/QuickActions.h"
#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/Widgets/Symbols.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

using DudiVed::PrinterAction;
using DudiVed::QuickAction;
using Texts::fromUtf8;

QueueCommands::QueueCommands(PrinterStore& store, SidebarActions actions, QObject* parent)
    : QObject(parent)
    , store_(&store)
    , actions_(std::move(actions))
    , quickActions_(std::make_unique<QMenu>(QStringLiteral("Quick Actions")))
{
    // Made with no title or symbol: showAim at the end of the constructor gives it the title,
    // symbol and help text of its current case.
    pauseResume_ = make(QStringLiteral("pauseResume"), QString(), QString());
    onTrigger(pauseResume_, [this](const PrinterSummary& p) {
        const PrinterAction action = pauseOrResume(p);
        // The action is chosen again from the target's state at trigger time, the same way showAim
        // chose the title, so the command run matches the title shown.
        if (store_) store_->perform(action, p.name, p.listed(fromUtf8(DudiVed::title(action))));
    });
    acceptReject_ = make(QStringLiteral("acceptReject"), QString(), QString());
    onTrigger(acceptReject_, [this](const PrinterSummary& p) {
        const PrinterAction action = acceptOrReject(p);
        if (store_) store_->perform(action, p.name, p.listed(fromUtf8(DudiVed::title(action))));
    });
    testPage_ = make(QStringLiteral("testPage"), QStringLiteral("Print Test Page"), QStringLiteral("doc.text"));
    onTrigger(testPage_, [this](const PrinterSummary& p) {
        if (store_) store_->printTestPage(p.name, p.listed(QStringLiteral("Print Test Page")));
    });
    cancelAll_
        = make(QStringLiteral("cancelAll"), QStringLiteral("Cancel All Jobs…"), QStringLiteral("text.badge.xmark"));
    cancelAll_->setProperty("destructive", true);
    onTrigger(cancelAll_, [this](const PrinterSummary& p) {
        if (actions_.cancelAll) actions_.cancelAll(p);
    });
    setDefault_ = make(QStringLiteral("setDefault"), QStringLiteral("Set as Default Printer"), QStringLiteral("star"));
    onTrigger(setDefault_, [this](const PrinterSummary& p) {
        // When no quick action has this name, or no quick handler was given, the trigger does
        // nothing.
        const auto action = QuickAction::named("default");
        if (action && actions_.quick) actions_.quick(*action, p);
    });
    modify_ = make(QStringLiteral("modify"), QStringLiteral("Modify Printer…"), QStringLiteral("slider.horizontal.3"));
    onTrigger(modify_, [this](const PrinterSummary& p) {
        if (actions_.modify) actions_.modify(p);
    });
    delete_ = make(QStringLiteral("delete"), QStringLiteral("Delete Printer…"), QStringLiteral("trash"));
    delete_->setProperty("destructive", true);
    onTrigger(delete_, [this](const PrinterSummary& p) {
        if (actions_.deleteQueue) actions_.deleteQueue(p);
    });
    copyDeviceURI_
        = make(QStringLiteral("copyDeviceURI"), QStringLiteral("Copy Device URI"), QStringLiteral("doc.on.doc"));
    onTrigger(copyDeviceURI_, [this](const PrinterSummary& p) { copyDeviceURIOf(p); });
    showPPD_ = make(QStringLiteral("showPPD"), QStringLiteral("Show PPD in File Manager"), QStringLiteral("folder"));
    onTrigger(showPPD_, [this](const PrinterSummary& p) {
        if (store_) store_->showPPDInFileManager(p.name);
    });

    // The menu and its menuAction share one object name, so either can be looked up as
    // "queue.quickActions".
    quickActions_->setObjectName(QStringLiteral("queue.quickActions"));
    quickActions_->menuAction()->setObjectName(QStringLiteral("queue.quickActions"));
    quickActions_->setToolTipsVisible(true);
    Symbols::apply(quickActions_->menuAction(), QStringLiteral("bolt"));
    // aim skips rebuilding while the menu is open, so the menu is brought up to date each time it
    // is about to show.
    connect(quickActions_.get(), &QMenu::aboutToShow, this, &QueueCommands::fillQuickActions);

    // At this point aimed_ is empty: the menu gets the "Select a printer first" hint, and showAim
    // disables every command while showing the default cases, pause and reject.
    fillQuickActions();
    showAim();
}

QueueCommands::~QueueCommands() = default;

QAction* QueueCommands::make(const QString& name, const QString& title, const QString& symbol)
{
    auto* action = new QAction(title, this);
    action->setObjectName(QStringLiteral("queue.") + name);
    if (!symbol.isEmpty()) Symbols::apply(action, symbol);
    return action;
}

void QueueCommands::onTrigger(QAction* action, std::function<void(const PrinterSummary&)> run)
{
    // run is moved into the lambda, so each action owns its own copy of the command.
    connect(action, &QAction::triggered, this, [this, run = std::move(run)] {
        // The target is copied: a command may aim the commands elsewhere.
        if (const auto target = aimed_.target) run(*target);
    });
}

PrinterAction QueueCommands::pauseOrResume(const PrinterSummary& printer)
{
    return DudiVed::printerToggles(printer.state, printer.accepting).pauseResume;
}

PrinterAction QueueCommands::acceptOrReject(const PrinterSummary& printer)
{
    return DudiVed::printerToggles(printer.state, printer.accepting).acceptReject;
}

void QueueCommands::show(QAction* action, PrinterAction shown)
{
    action->setText(fromUtf8(DudiVed::title(shown)));
    action->setToolTip(helpText(shown));
    // The toolbar lays its buttons out again for every new icon.
    const QString symbol = fromUtf8(DudiVed::systemImage(shown));
    if (action->property("symbol").toString() != symbol) Symbols::apply(action, symbol);
}

QString QueueCommands::helpText(PrinterAction action)
{
    // cancelAllJobs has no help text and falls through to the empty string, as does any value
    // outside the listed cases.
    switch (action) {
    case PrinterAction::resume:
        return QStringLiteral("Resume printing (cupsenable)");
    case PrinterAction::pause:
        return QStringLiteral("Pause printing (cupsdisable)");
    case PrinterAction::reject:
        return QStringLiteral("Stop accepting new jobs (cupsreject)");
    case PrinterAction::accept:
        return QStringLiteral("Accept new jobs (cupsaccept)");
    case PrinterAction::cancelAllJobs:
        break;
    }
    return QString();
}

void QueueCommands::followSelection(const std::optional<PrinterSummary>& selected)
{
    selected_ = selected;
    // While a row is held, a new selection is only stored; the release aims at it later.
    if (!held_) aim(selected_);
}

void QueueCommands::hold(const PrinterSummary& row)
{
    // The count rises before aiming, so a release scheduled for an earlier hold sees a different
    // count and does nothing.
    ++holds_;
    held_ = row;
    aim(held_);
}

void QueueCommands::releaseSoon()
{
    // Example: hold makes holds_ 1, and releaseSoon captures 1; if another hold arrives before the
    // timer fires, holds_ becomes 2, and the lambda sees 1 ≠ 2 and keeps the new row. A zero delay
    // still runs after the current event, so an entry triggered from the closing menu acts on the
    // held row first.
    QTimer::singleShot(0, this, [this, hold = holds_] {
        if (hold != holds_ || !held_) return;
        held_.reset();
        aim(selected_);
    });
}

void QueueCommands::aim(const std::optional<PrinterSummary>& queue)
{
    // A queue without a name is no target: nothing acts on it.
    const std::optional<PrinterSummary> target = queue && queue->named ? queue : std::nullopt;
    // Without a target or a store, isDefault and hasPPDFile stay false.
    Aim wanted { target };
    if (target && store_) {
        wanted.isDefault = store_->defaultPrinter() == target->name;
        wanted.hasPPDFile = store_->listedWithPPDFile(target->name);
    }
    // The comparison covers the whole summary, so a change in the target's job count or URI alone
    // still reaches showAim.
    const bool changed = !(aimed_ == wanted);
    aimed_ = std::move(wanted);
    // An open menu keeps its entries; it is filled again when next shown.
    if (!quickActions_->isVisible()) fillQuickActions();
    if (changed) showAim();
}

void QueueCommands::showAim()
{
    const std::optional<PrinterSummary>& target = aimed_.target;
    // Without a queue, pause/resume and accept/reject keep the titles they had.
    if (target) {
        // Stored so that pauseResumeCase() and acceptRejectCase() report what the actions show.
        pauseResumeCase_ = pauseOrResume(*target);
        acceptRejectCase_ = acceptOrReject(*target);
    }
    show(pauseResume_, pauseResumeCase_);
    show(acceptReject_, acceptRejectCase_);
    const struct {
        QAction* action;
        bool enabled;
    } states[] = {
        { pauseResume_, true },
        { acceptReject_, true },
        { testPage_, true },
        { cancelAll_, target && target->jobCount != 0 },
        { setDefault_, !aimed_.isDefault },
        { modify_, true },
        { delete_, true },
        { copyDeviceURI_, target && target->deviceURI.has_value() },
        { showPPD_, aimed_.hasPPDFile },
    };
    // With no target every command is disabled, whatever its flag. With a target, Set as Default
    // is off only when the target already is the default, and Cancel All only when it has no jobs.
    for (const auto& state : states)
        state.action->setEnabled(target && state.enabled);
}

void QueueCommands::copyDeviceURIOf(const PrinterSummary& printer)
{
    // Returns without touching the clipboard when the queue has no device URI.
    if (!printer.deviceURI) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(*printer.deviceURI);
    if (store_) store_->report(QStringLiteral("Copied device URI for ") + Texts::shown(printer.name));
}

void QueueCommands::fillQuickActions()
{
    const std::optional<PrinterSummary>& target = aimed_.target;
    QuickMenuContent wanted;
    if (target) {
        wanted.queue = target->name;
        if (store_) wanted.entries = QuickActionItems::entries(*store_, target->name);
    }
    // quickContent_ starts empty, so the first call always builds the menu; after that, equal
    // content leaves the menu as it is.
    if (quickContent_ == wanted) return;
    quickContent_ = wanted;
    quickActions_->clear();
    // With no target, the menu holds one disabled hint entry and no queue.
    if (!target) {
        auto* hint = quickActions_->addAction(QStringLiteral("Select a printer first"));
        hint->setObjectName(QStringLiteral("quick.none"));
        hint->setEnabled(false);
        return;
    }
    // The entries act on the queue they were made for.
    QuickActionItems::fill(quickActions_.get(), wanted.entries, [this, queue = *target](const QuickAction& action) {
        if (actions_.quick) actions_.quick(action, queue);
    });
}
