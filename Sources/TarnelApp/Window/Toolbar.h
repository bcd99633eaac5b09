// The window's toolbar: the Jobs / Options switch in the middle while a listed
// queue is selected, then Quick Actions, Pause or Resume and Accept or Reject
// Jobs (only while a listed queue is selected, each as wide as the wider of
// its titles), Add Printer (Ctrl+N) and Refresh (Ctrl+R, F5). It keeps no state: the
// window calls reflect() with what it should show, and carries out the
// choices on its signals and actions.
#pragma once

#include "TarnelApp/Detail/PrinterDetailModel.h"

#include <QToolBar>

class QAction;
class QButtonGroup;
class QToolButton;
class QueueCommands;

class WindowToolbar : public QToolBar {
    Q_OBJECT
public:
    explicit WindowToolbar(QueueCommands& commands, QWidget* parent = nullptr);

    // Shows the picker and the queue buttons while a listed queue is
    // selected, the tab, and whether a refresh runs.
    void reflect(bool queueListed, DetailTab tab, bool refreshing);

    // The picker's action is named "toolbar.tabPicker", its buttons "tab."
    // and the tab's raw value; the Quick Actions button "toolbar.quickActions".
    QAction* addPrinterAction() const { return addPrinter_; }
    QAction* refreshAction() const { return refresh_; }

signals:
    void tabChosen(DetailTab tab);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The steps of building the toolbar, in its order from the left.
    void buildTabPicker();
    void addQuickActions();
    void addQueueButtons();
    void addWindowCommands();
    void letTabReachEveryButton();
    // Keeps the switch in the middle of the window while there is room.
    void centrePicker();
    // Gives each queue button the width of the wider of its titles.
    void fixQueueButtonWidths();
    QToolButton* tabButton(DetailTab tab) const;

    QueueCommands& commands_;
    QWidget* leading_ = nullptr;
    QWidget* picker_ = nullptr;
    QAction* pickerAction_ = nullptr;
    QButtonGroup* tabs_ = nullptr;
    QToolButton* quickButton_ = nullptr;
    QAction* addPrinter_ = nullptr;
    QAction* refresh_ = nullptr;
};
