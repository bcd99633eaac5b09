// The left column of the window: a searchable list of every queue with a
// state dot, the default star, a second line and a job badge; the overlays for
// no results, no queues, an unreachable cupsd and the first load; and each
// row's context menu with the queue-level operations. The sidebar keeps no
// state of its own: the window owns the selection and the search text.
#pragma once

#include "DudiVed/Queues/QueueActions.h"
#include "DudiVed/Queues/QuickActions.h"
#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Core/PrinterSummary.h"
#include "TarnelApp/Window/QueueCommands.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class UnavailableView;

// A value the sidebar reads and writes but the window owns.
template <typename T> struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;
};

namespace QuickActionItems {

// What one quick-action entry shows for a queue.
struct Entry {
    DudiVed::QuickAction action;
    QString title;
    // Why the action cannot be chosen; the entry is disabled while set.
    std::optional<QString> reason;

    bool operator==(const Entry&) const = default;
};

// One entry per quick action for the queue, in catalogue order: its title for
// the queue's driver and the reason it cannot be chosen, if any.
std::vector<Entry> entries(const PrinterStore& store, const QString& queue);

// Fills `menu` with the entries: disabled with the reason as help text where
// the action cannot be chosen, else with the action's summary as help text.
void fill(
    QMenu* menu, const std::vector<Entry>& entries, const std::function<void(const DudiVed::QuickAction&)>& choose);
void fill(QMenu* menu, PrinterStore& store, const QString& queue,
    const std::function<void(const DudiVed::QuickAction&)>& choose);

} // namespace QuickActionItems

// The store's queues as list rows.
class PrinterListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        SecondaryLineRole,
        IsDefaultRole,
        DriverWarningRole,
        JobCountRole,
        StateColourRole,
        StateSummaryRole,
    };

    explicit PrinterListModel(PrinterStore& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const PrinterSummary& printer(int row) const;
    // Rereads the store. The same queues in the same order keep their rows,
    // and only rows whose content changed are announced; returns whether
    // anything changed.
    bool reload();
    // The row of a queue, or an invalid index when it has none.
    QModelIndex indexOf(const QString& queue) const;
    // Rereads the driver warning of one queue's row, if it has one.
    void reloadDriverWarning(const QString& queue);

private:
    // A queue with the texts its row shows, worked out once per change rather
    // than on every paint and size query.
    struct Row {
        PrinterSummary printer;
        std::optional<QString> secondaryLine;
        QString stateSummary;
        std::optional<QString> driverWarning;
        bool isDefault = false;

        bool operator==(const Row&) const = default;
    };

    // The row of the store's queue at `at`, with the texts the store worked
    // out for it; `previous` is reused where the store has none and its queue
    // is unchanged.
    Row makeRow(std::size_t at, const Row* previous) const;
    std::optional<QString> driverWarning(const QString& queue) const;
    void indexRows();

    PrinterStore& store_;
    std::vector<Row> rows_;
    // The row of each queue name.
    QHash<QString, int> rowOf_;
};

// Keeps the rows whose name, location, description or device URI contains
// the search text, case-insensitively. The text is never a pattern.
class PrinterFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setSearch(const QString& text);
    const QString& search() const { return search_; }
    static bool matches(const PrinterSummary& printer, const QString& search);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString search_;
};

// Draws one row: dot, name, star, second line and job badge.
class PrinterRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    // Where the default star is drawn in a row, or an empty rectangle.
    static QRect starRect(const QStyleOptionViewItem& option, const QModelIndex& index);
};

class SidebarView : public QWidget {
    Q_OBJECT
public:
    SidebarView(PrinterStore& store, Binding<std::optional<QString>> selection, Binding<QString> search,
        SidebarActions actions, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search_; }
    QListView* list() const { return list_; }
    PrinterListModel* rows() const { return rows_; }
    PrinterFilterModel* filter() const { return filter_; }
    // The overlay shown over the list, when one is.
    UnavailableView* overlay() const;
    QProgressBar* spinner() const { return spinner_; }

    // The names listed under the current search, in order.
    QStringList filtered() const;
    // The rows' context menu, aimed at a queue's row.
    QMenu* menu(const PrinterSummary& printer);
    // The menu while it is popped up over a row.
    QMenu* openMenu() const;

    // Shows the window's selection in the list.
    void syncSelection();

private:
    void reload();
    void searchChanged(const QString& text);
    void userSelected();
    void updateOverlay();
    void popUpMenu(const QPoint& position);
    // The rows' context menu, made once over the row commands.
    void buildMenu();

    PrinterStore& store_;
    Binding<std::optional<QString>> selection_;
    Binding<QString> searchBinding_;
    SidebarActions actions_;
    QueueCommands* commands_;
    QLineEdit* search_;
    QListView* list_;
    PrinterListModel* rows_;
    PrinterFilterModel* filter_;
    UnavailableView* overlay_;
    QProgressBar* spinner_;
    QMenu* menu_;
    QMenu* quickMenu_;
    // Set while the list changes under the user: the list's selection then
    // follows the window's, never the other way round.
    bool syncing_ = false;
};
