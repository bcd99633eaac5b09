#pragma once

#include "TarnelApp/Detail/PrinterDetailModel.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <set>
#include <vector>

class JobsTableModel;
class PrinterStore;
class MoveToMenu;
class QAction;
class QButtonGroup;
class QTableView;
class QToolButton;
class Spinner;
class UnavailableView;

// The Jobs tab: the filter and the job actions above a sortable table with
// customisable columns, a context menu, Copy and an empty-state view.
class JobsView : public QWidget {
    Q_OBJECT
public:
    // The settings key of the column layout, shared by every jobs table.
    static constexpr const char* layoutKey = "JobsTableColumns";
    // The rows the table has room for at the least.
    static constexpr int minimumRows = 7;

    JobsView(std::shared_ptr<PrinterDetailModel> model, PrinterStore* store, QWidget* parent = nullptr);
    ~JobsView() override;

    QTableView* table() const { return table_; }
    JobsTableModel* tableModel() const { return tableModel_; }
    // The names of the store's queues other than this one, in store order.
    QStringList otherQueues() const;
    // The same queues as listed.
    std::vector<PrinterSummary> otherPrinters() const;

    // The context menu for a set of job ids (not shown).
    QMenu* jobMenu(const std::set<int>& ids, QWidget* parent);
    // The ids a context menu opened at a point of the table's viewport acts
    // on: every selected job when the point is on a selected row, else that
    // row's job, else none.
    std::set<int> menuIDs(const QPoint& viewportPoint) const;
    // The header's menu of columns to show or hide (not shown).
    QMenu* columnMenu(QWidget* parent);
    // The open context menu, if any.
    QMenu* openMenu() const { return openMenu_; }

    // Hides or shows a column and saves the layout.
    void setColumnHidden(JobColumn column, bool hidden);
    // Saves the current layout under layoutKey.
    void saveLayout() const;
    // Applies the saved layout (unknown ids and widths out of range are
    // ignored or clamped).
    void restoreLayout();
    // The width a column takes when the pane has room for every column at
    // the widths the user chose.
    int preferredWidth(JobColumn column) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // The bar over the table (filter, progress, job buttons) and the table
    // with its empty state, each returned for the view to lay out.
    QWidget* buildBar();
    QWidget* buildTable();
    // Cheaper than otherQueues() on a long list: the bar asks on every change.
    bool hasOtherQueue() const;
    void refresh();
    void refreshEmptyState();
    // Lays the empty-state view over the part of the table in sight.
    void placeEmptyView();
    // Titles beside the job buttons' symbols while the bar has room.
    void fitButtons();
    static int titledWidth(QToolButton* button);
    void fillMoveMenu(MoveToMenu* menu, const std::set<int>& ids);
    void syncSelectionToView();
    void viewSelectionChanged();
    // Shows `menu` as the one open menu, closing the one before; it goes
    // when it closes.
    void popUp(QMenu* menu, const QPoint& globalPoint);
    void showContextMenu(const QPoint& point);
    void showColumnMenu(const QPoint& point);
    void columnResized(int logical, int oldSize, int newSize);
    // Works out the width below which each column's header or texts would be
    // cut off (Name and Reasons: their minimum, as they elide well); true
    // when that changed.
    bool measureColumns();
    // Shows the columns at their preferred widths when they fit the table,
    // else narrows Name and Reasons, then the others down to what their
    // texts need; a width the user chose stays. Room to spare goes to the
    // Reasons column.
    void fitColumns();
    void run(const DudiVed::JobAction& action, const std::set<int>& ids);
    void copy(const std::set<int>& ids);

    std::shared_ptr<PrinterDetailModel> model_;
    QPointer<PrinterStore> store_;
    QWidget* bar_;
    QButtonGroup* filter_;
    Spinner* progress_;
    QToolButton* cancel_;
    QToolButton* hold_;
    QToolButton* release_;
    QToolButton* moveTo_;
    MoveToMenu* moveMenu_;
    QTableView* table_;
    JobsTableModel* tableModel_;
    UnavailableView* empty_;
    QAction* copy_;
    QPointer<QMenu> openMenu_;
    bool syncing_ = false;
    bool restoring_ = false;
    bool fitting_ = false;
    // Per column: the width it has when there is room (its ideal width or
    // the user's), whether the user chose it, and the least it is narrowed
    // to.
    std::vector<int> preferred_;
    std::vector<bool> chosen_;
    std::vector<int> floors_;
};
