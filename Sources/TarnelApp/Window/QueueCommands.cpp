#include "TarnelApp/Window/QueueCommands.h"

#include "DudiVed/Queues/QueueActions.h"
#include "DudiVed/Queues/QuickActions.h"
#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/Widgets/Symbols.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>

using DudiVed::PrinterAction;
using Texts::text;

QueueCommands::QueueCommands(
    PrinterStore& store, SidebarActions actions, const QString& objectNamePrefix, QObject* parent)
    : QObject(parent)
    , store_(&store)
    , actions_(std::move(actions))
    , prefix_(objectNamePrefix)
{
    pauseResume_ = make(QStringLiteral("pauseResume"), QString(), QString());
    show(pauseResume_, pauseResumeCase_);
    onTrigger(pauseResume_, [this](const PrinterSummary& p) {
        if (store_) store_->perform(pauseOrResume(p), p.name);
    });
    acceptReject_ = make(QStringLiteral("acceptReject"), QString(), QString());
    show(acceptReject_, acceptRejectCase_);
    onTrigger(acceptReject_, [this](const PrinterSummary& p) {
        if (store_) store_->perform(acceptOrReject(p), p.name);
    });
    testPage_ = make(QStringLiteral("testPage"), QStringLiteral("Print Test Page"), QStringLiteral("doc.text"));
    onTrigger(testPage_, [this](const PrinterSummary& p) {
        if (store_) store_->printTestPage(p.name);
    });
    cancelAll_ = make(QStringLiteral("cancelAll"), QStringLiteral("Cancel All Jobs…"), QStringLiteral("xmark.circle"));
    cancelAll_->setProperty("destructive", true);
    onTrigger(cancelAll_, [this](const PrinterSummary& p) {
        if (actions_.cancelAll) actions_.cancelAll(p);
    });
    setDefault_ = make(QStringLiteral("setDefault"), QStringLiteral("Set as Default Printer"), QStringLiteral("star"));
    onTrigger(setDefault_, [this](const PrinterSummary& p) {
        const auto action = DudiVed::QuickAction::named("default");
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
    onTrigger(showPPD_, [](const PrinterSummary& p) { PrinterStore::showPPDInFileManager(p.name); });

    aim(std::nullopt);
}

QAction* QueueCommands::make(const QString& name, const QString& title, const QString& symbol)
{
    auto* action = new QAction(title, this);
    action->setObjectName(prefix_ + name);
    if (!symbol.isEmpty()) Symbols::apply(action, symbol);
    return action;
}

void QueueCommands::onTrigger(QAction* action, std::function<void(const PrinterSummary&)> run)
{
    connect(action, &QAction::triggered, this, [this, run = std::move(run)] {
        // The target is copied: a command may aim the commands elsewhere.
        if (const auto target = target_) run(*target);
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
    action->setText(text(DudiVed::title(shown)));
    Symbols::apply(action, text(DudiVed::systemImage(shown)));
}

void QueueCommands::aim(const std::optional<PrinterSummary>& target)
{
    target_ = target;
    const bool aimed = target.has_value();
    for (QAction* action :
        { pauseResume_, acceptReject_, testPage_, cancelAll_, setDefault_, modify_, delete_, copyDeviceURI_, showPPD_ })
        action->setEnabled(aimed);
    if (!target) return;
    pauseResumeCase_ = pauseOrResume(*target);
    show(pauseResume_, pauseResumeCase_);
    acceptRejectCase_ = acceptOrReject(*target);
    show(acceptReject_, acceptRejectCase_);
    cancelAll_->setEnabled(target->jobCount != 0);
    const auto& defaultPrinter = store_ ? store_->defaultPrinter() : std::nullopt;
    setDefault_->setEnabled(!(defaultPrinter && *defaultPrinter == target->name));
    copyDeviceURI_->setEnabled(target->deviceURI.has_value());
    // The file system is looked at each time.
    showPPD_->setEnabled(PrinterStore::hasPPDFile(target->name));
}

void QueueCommands::copyDeviceURIOf(const PrinterSummary& printer)
{
    if (!printer.deviceURI) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(*printer.deviceURI);
    if (store_) store_->report(QStringLiteral("Copied device URI for ") + printer.name);
}
