// The detail pane of the selected queue: the printer header (state and
// identity as read from cupsd) or a failure view, and below it the jobs table
// or the options editor. The pane loads its detail model when it is first
// shown and again after every change of the store's revision.
#pragma once

#include "TarnelApp/OptionsView.h"
#include "TarnelApp/PrinterDetailModel.h"

#include <QMenu>

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <set>

class JobsTableModel;
class QAction;
class QButtonGroup;
class QFormLayout;
class QFrame;
class QLabel;
class QTableView;
class QToolButton;
class UnavailableView;

// The state and identity of a queue: a "Status" and a "Queue" section side by
// side, 262 points high, 300 when the driver filters are flagged.
class PrinterHeaderView : public QWidget {
    Q_OBJECT
public:
    enum class StateColor { red, blue, green };

    explicit PrinterHeaderView(QWidget* parent = nullptr);
    PrinterHeaderView(const DudiVed::IPPGroup& printer, const std::optional<QString>& ppdPath,
        const std::optional<DudiVed::DriverFilterReport>& driverFilters, QWidget* parent = nullptr);

    // Shows another printer; every row falls back to its own text when its
    // attribute is absent.
    void setContent(const DudiVed::IPPGroup& printer, const std::optional<QString>& ppdPath,
        const std::optional<DudiVed::DriverFilterReport>& driverFilters);

    // Red for a stopped printer or one that rejects jobs, else blue while
    // processing, else green.
    static StateColor stateColor(const DudiVed::IPPGroup& printer);
    static QColor color(StateColor state);
    // "printer-state-reasons" without "none".
    static QStringList reasons(const DudiVed::IPPGroup& printer);
    static int heightFor(const std::optional<DudiVed::DriverFilterReport>& driverFilters);

    StateColor shownStateColor() const { return stateColor_; }
    bool showsDriverRow() const;

private:
    QLabel* value(const QString& objectName);

    StateColor stateColor_ = StateColor::green;
    QFormLayout* status_;
    QWidget* dot_;
    QLabel* state_;
    QLabel* reasons_;
    QLabel* message_;
    QLabel* accepting_;
    QLabel* shared_;
    QWidget* driver_;
    QLabel* driverIcon_;
    QLabel* driverText_;
    QLabel* deviceURI_;
    QLabel* model_;
    QLabel* ppd_;
    QLabel* location_;
    QLabel* description_;
};

// The Jobs tab: the filter and the job actions above a sortable table with
// customisable columns, a context menu, Copy and an empty-state view.
class JobsView : public QWidget {
    Q_OBJECT
public:
    // The settings key of the column layout, shared by every jobs table.
    static constexpr const char* layoutKey = "JobsTableColumns";

    JobsView(std::shared_ptr<PrinterDetailModel> model, PrinterStore* store, QWidget* parent = nullptr);
    ~JobsView() override;

    QTableView* table() const { return table_; }
    JobsTableModel* tableModel() const { return tableModel_; }
    QAction* copyAction() const { return copy_; }
    // The names of the store's queues other than this one, in store order.
    QStringList otherQueues() const;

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

private:
    void refresh();
    void refreshEmptyState();
    void fillMoveMenu(QMenu* menu, const std::set<int>& ids);
    void syncSelectionToView();
    void viewSelectionChanged();
    void showContextMenu(const QPoint& point);
    void showColumnMenu(const QPoint& point);
    void columnResized(int logical, int oldSize, int newSize);
    void run(const DudiVed::JobAction& action, const std::set<int>& ids);
    void copy(const std::set<int>& ids);

    std::shared_ptr<PrinterDetailModel> model_;
    QPointer<PrinterStore> store_;
    QButtonGroup* filter_;
    QWidget* progress_;
    QToolButton* cancel_;
    QToolButton* hold_;
    QToolButton* release_;
    QToolButton* moveTo_;
    QMenu* moveMenu_;
    QTableView* table_;
    JobsTableModel* tableModel_;
    UnavailableView* empty_;
    QAction* copy_;
    QPointer<QMenu> openMenu_;
    bool syncing_ = false;
    bool restoring_ = false;
};

class PrinterDetailView : public QWidget {
    Q_OBJECT
public:
    // `options` may be empty; the Options tab then stays blank.
    PrinterDetailView(std::shared_ptr<PrinterDetailModel> model, std::shared_ptr<OptionsModel> options,
        PrinterStore* store, DetailTab tab, QWidget* parent = nullptr);
    ~PrinterDetailView() override;

    const std::shared_ptr<PrinterDetailModel>& model() const { return model_; }
    DetailTab tab() const { return tab_; }
    // Shows the jobs table or a fresh options editor (which loads its queue).
    void setTab(DetailTab tab);

    PrinterHeaderView* header() const { return header_; }
    // The "Can’t Load <queue>" view, shown while the load failed and no
    // printer attributes are held.
    UnavailableView* failureView() const { return failure_; }
    JobsView* jobsView() const { return jobs_; }
    OptionsView* optionsView() const { return optionsView_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshHeader();

    std::shared_ptr<PrinterDetailModel> model_;
    std::shared_ptr<OptionsModel> options_;
    QPointer<PrinterStore> store_;
    DetailTab tab_;
    bool loaded_ = false;
    PrinterHeaderView* header_;
    UnavailableView* failure_;
    QFrame* divider_;
    JobsView* jobs_;
    QPointer<OptionsView> optionsView_;
};
