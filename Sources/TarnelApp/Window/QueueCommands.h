// The queue-level commands: pause or resume, accept or reject, print a test
// page, cancel all jobs, set as default, modify, delete, copy the device URI
// and show the PPD. Each is one QAction, made once, that acts on the queue
// the commands are aimed at; aim() gives every command its title, symbol and
// enabling for that queue in one place. The window's toolbar shows the first
// two, aimed at the selected queue; a row's context menu shows them all,
// aimed at its row.
#pragma once

#include "DudiVed/Queues/QueueActions.h"
#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Core/PrinterSummary.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QAction;

// The four commands that the window carries out with a confirmation dialog
// or a sheet.
struct SidebarActions {
    std::function<void(const PrinterSummary&)> cancelAll;
    std::function<void(const PrinterSummary&)> deleteQueue;
    std::function<void(const PrinterSummary&)> modify;
    std::function<void(const DudiVed::QuickAction&, const PrinterSummary&)> quick;
};

class QueueCommands : public QObject {
    Q_OBJECT
public:
    // The actions are named `objectNamePrefix` followed by the command's name
    // ("pauseResume", "acceptReject", "testPage", "cancelAll", "setDefault",
    // "modify", "delete", "copyDeviceURI", "showPPD").
    QueueCommands(PrinterStore& store, SidebarActions actions, const QString& objectNamePrefix, QObject* parent);

    // Points every command at `target`. Without a queue every command is
    // disabled, and pause/resume and accept/reject keep the titles they had.
    void aim(const std::optional<PrinterSummary>& target);
    const std::optional<PrinterSummary>& target() const { return target_; }
    // The queue actions pause/resume and accept/reject show.
    DudiVed::PrinterAction pauseResumeCase() const { return pauseResumeCase_; }
    DudiVed::PrinterAction acceptRejectCase() const { return acceptRejectCase_; }

    QAction* pauseResume() const { return pauseResume_; }
    QAction* acceptReject() const { return acceptReject_; }
    QAction* testPage() const { return testPage_; }
    QAction* cancelAll() const { return cancelAll_; }
    QAction* setDefault() const { return setDefault_; }
    QAction* modify() const { return modify_; }
    QAction* deleteQueue() const { return delete_; }
    QAction* copyDeviceURI() const { return copyDeviceURI_; }
    QAction* showPPD() const { return showPPD_; }

    // What pause/resume and accept/reject do for a queue.
    static DudiVed::PrinterAction pauseOrResume(const PrinterSummary& printer);
    static DudiVed::PrinterAction acceptOrReject(const PrinterSummary& printer);
    // Gives `action` the title and symbol of a queue action.
    static void show(QAction* action, DudiVed::PrinterAction shown);

private:
    QAction* make(const QString& name, const QString& title, const QString& symbol);
    // Runs `run` with the target, when there is one.
    void onTrigger(QAction* action, std::function<void(const PrinterSummary&)> run);
    void copyDeviceURIOf(const PrinterSummary& printer);

    QPointer<PrinterStore> store_;
    SidebarActions actions_;
    QString prefix_;
    std::optional<PrinterSummary> target_;
    DudiVed::PrinterAction pauseResumeCase_ = DudiVed::PrinterAction::pause;
    DudiVed::PrinterAction acceptRejectCase_ = DudiVed::PrinterAction::reject;
    QAction* pauseResume_;
    QAction* acceptReject_;
    QAction* testPage_;
    QAction* cancelAll_;
    QAction* setDefault_;
    QAction* modify_;
    QAction* delete_;
    QAction* copyDeviceURI_;
    QAction* showPPD_;
};
