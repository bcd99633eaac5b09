// The window's toolbar: the Jobs / Options switch in the middle while a listed
// queue is selected, then Quick Actions, Pause or Resume, Accept or Reject
// Jobs (in fixed places, disabled without a listed queue), Add Printer and
// Refresh (Ctrl+R). It keeps no state: the window calls
// reflect() with what it should show, and the callbacks carry out the choices.
#pragma once

#include "DudiVed/Queues/QueueActions.h"
#include "DudiVed/Queues/QuickActions.h"
#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Core/PrinterSummary.h"
#include "TarnelApp/Detail/PrinterDetailModel.h"
#include "TarnelApp/Window/QueueCommands.h"
#include "TarnelApp/Window/QuickActionItems.h"

#include <QToolBar>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QButtonGroup;
class QMenu;
class QToolButton;

struct ToolbarActions {
    std::function<void(DetailTab)> chooseTab;
    std::function<void(const DudiVed::QuickAction&, const QString& queue)> quick;
    std::function<void()> addPrinter;
    std::function<void()> refresh;
};

class WindowToolbar : public QToolBar {
    Q_OBJECT
public:
    WindowToolbar(PrinterStore& store, ToolbarActions actions, QWidget* parent = nullptr);

    // Rebuilds the items for the listed selected queue (if any), the tab and
    // whether a refresh runs.
    void reflect(const std::optional<PrinterSummary>& selected, DetailTab tab, bool refreshing);

    QWidget* tabPicker() const { return picker_; }
    QAction* tabPickerAction() const { return pickerAction_; }
    QToolButton* tabButton(DetailTab tab) const;
    QToolButton* quickActionsButton() const { return quickButton_; }
    QMenu* quickActionsMenu() const { return quickMenu_; }
    QAction* pauseResumeAction() const { return commands_->pauseResume(); }
    QAction* acceptRejectAction() const { return commands_->acceptReject(); }
    QAction* addPrinterAction() const { return addPrinter_; }
    QAction* refreshAction() const { return refresh_; }

    // The help text of a queue button's action.
    static QString helpText(DudiVed::PrinterAction action);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Rebuilds the Quick Actions menu when what it would show differs from
    // what it holds: the store announces every driver it loads, and most of
    // those leave the selected queue's entries as they are.
    void fillQuickActions();
    // Shows the picker and the queue buttons for the selected queue.
    void reflectButtons(const std::optional<PrinterSummary>& selected, bool refreshing);
    // Keeps the switch in the middle of the window while there is room.
    void centrePicker();
    // Title, symbol and help of a queue button for one of its actions.
    static void showCase(QAction* action, DudiVed::PrinterAction shown);
    // Gives each queue button the width of the wider of its titles.
    void fixQueueButtonWidths();

    PrinterStore& store_;
    ToolbarActions actions_;
    std::optional<PrinterSummary> selected_;
    // The queue commands the buttons show, aimed at the selected queue.
    QueueCommands* commands_;
    QWidget* leading_;
    QWidget* picker_;
    QAction* pickerAction_;
    QButtonGroup* tabs_;
    QToolButton* quickButton_;
    QMenu* quickMenu_;
    QAction* addPrinter_;
    QAction* refresh_;
    // What the Quick Actions menu holds: the queue and its entries, or
    // nothing for the "Select a printer first" hint.
    struct QuickMenuContent {
        std::optional<QString> queue;
        std::vector<QuickActionItems::Entry> entries;
        bool operator==(const QuickMenuContent&) const = default;
    };
    std::optional<QuickMenuContent> quickContent_;
    bool reflected_ = false;
};
