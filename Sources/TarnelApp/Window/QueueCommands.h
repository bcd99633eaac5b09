// The window's queue-level commands: pause or resume, accept or reject, print
// a test page, cancel all jobs, set as default, modify, delete, copy the
// device URI, show the PPD, and the Quick Actions menu. Each is one QAction;
// aim() gives every command its title, symbol, help and enabling for the
// queue the commands act on, in one place. The window makes one set for its
// toolbar and one for the rows' context menu, so that a menu opened on a row
// never retitles the toolbar.
//
// They act on the window's selected queue, except while held for a row whose
// menu is open: then they act on that row's queue, as it was when the menu
// opened, and go back to the selected queue when it closes.
#pragma once

#include "DudiVed/Queues/PrinterActions.h"
#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Core/PrinterSummary.h"
#include "TarnelApp/Window/QuickActionItems.h"
#include "TarnelApp/Window/SidebarActions.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;

class QueueCommands : public QObject {
    Q_OBJECT
public:
    // The actions are named "queue." followed by the command's name
    // ("pauseResume", "acceptReject", "testPage", "cancelAll", "setDefault",
    // "modify", "delete", "copyDeviceURI", "showPPD", "quickActions").
    QueueCommands(PrinterStore& store, SidebarActions actions, QObject* parent = nullptr);
    ~QueueCommands() override;

    // The window's listed selected queue, if any.
    void followSelection(const std::optional<PrinterSummary>& selected);
    // Aims the commands at a row whose menu opens, until releaseSoon().
    void hold(const PrinterSummary& row);
    // Aims the commands back at the selected queue once the event loop turns
    // again: a menu hides before it runs the entry chosen in it. A hold in
    // between keeps its row.
    void releaseSoon();

    // The queue the commands act on: the held row, else the selected queue.
    const std::optional<PrinterSummary>& target() const { return aimed_.target; }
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
    // One entry per quick action for the target, or the hint "Select a
    // printer first" without one.
    QMenu* quickActions() const { return quickActions_.get(); }

    // What pause/resume and accept/reject do for a queue.
    static DudiVed::PrinterAction pauseOrResume(const PrinterSummary& printer);
    static DudiVed::PrinterAction acceptOrReject(const PrinterSummary& printer);
    // Gives `action` the title, symbol and help text of a queue action.
    static void show(QAction* action, DudiVed::PrinterAction shown);
    // The help text of a queue action.
    static QString helpText(DudiVed::PrinterAction action);

private:
    // Points every command at `target`. Without a queue every command is
    // disabled, and pause/resume and accept/reject keep the titles they had.
    // The commands change only when what they show of the target changed: a
    // refresh announces the list, the default and the job counts one after
    // another, and most of those leave the target as it was.
    void aim(const std::optional<PrinterSummary>& target);
    // Shows the last aim on every command.
    void showAim();
    QAction* make(const QString& name, const QString& title, const QString& symbol);
    // Runs `run` with the target, when there is one.
    void onTrigger(QAction* action, std::function<void(const PrinterSummary&)> run);
    void copyDeviceURIOf(const PrinterSummary& printer);
    // Rebuilds the Quick Actions menu when what it would show for the target
    // differs from what it holds: the store announces every driver it loads,
    // and most of those leave the target's entries as they are.
    void fillQuickActions();

    QPointer<PrinterStore> store_;
    SidebarActions actions_;
    std::optional<PrinterSummary> selected_;
    std::optional<PrinterSummary> held_;
    // Counts the holds, so that a release meant for one leaves the next be.
    quint64 holds_ = 0;
    // What the commands are aimed at: the target (the held row, else the
    // selected queue), and whether it was the default and had a PPD file.
    struct Aim {
        std::optional<PrinterSummary> target;
        bool isDefault = false;
        bool hasPPDFile = false;
        bool operator==(const Aim&) const = default;
    };
    Aim aimed_;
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
    // Shown by the toolbar's button and as the row menu's submenu, so no
    // widget parents it.
    std::unique_ptr<QMenu> quickActions_;
    // What the Quick Actions menu holds: the queue's name and its entries,
    // or nothing for the hint.
    struct QuickMenuContent {
        std::optional<QString> queue;
        std::vector<QuickActionItems::Entry> entries;
        bool operator==(const QuickMenuContent&) const = default;
    };
    std::optional<QuickMenuContent> quickContent_;
};
