// The left column of the window: a searchable list of every queue with a
// state dot, the default star, a second line and a job badge; the overlays for
// no results, no queues, an unreachable cupsd and the first load; and each
// row's context menu with the queue-level operations. The sidebar keeps no
// state of its own: the window owns the selection and the search text.
#pragma once

#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Core/PrinterSummary.h"
#include "TarnelApp/Window/Binding.h"

#include <QWidget>

#include <optional>

class QLineEdit;
class QListView;
class QMenu;
class Spinner;
class PrinterFilterModel;
class PrinterListModel;
class QueueCommands;
class UnavailableView;

class SidebarView : public QWidget {
    Q_OBJECT
public:
    // The row menu shows the window's queue commands, aimed at its row while
    // it is open.
    SidebarView(PrinterStore& store, Binding<std::optional<QString>> selection, Binding<QString> search,
        QueueCommands& commands, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search_; }
    QListView* list() const { return list_; }
    PrinterListModel* rows() const { return rows_; }
    PrinterFilterModel* filter() const { return filter_; }
    // The overlay shown over the list, when one is.
    UnavailableView* overlay() const;

    // The names listed under the current search, in order.
    QStringList filtered() const;
    // The rows' context menu, with the commands aimed at a queue's row until
    // the menu next hides.
    QMenu* menu(const PrinterSummary& printer);
    // The menu while it is popped up over a row.
    QMenu* openMenu() const;

    // Shows the window's selection in the list.
    void syncSelection();

private:
    // The steps of building the sidebar.
    void buildSearch();
    void buildList();
    void layOut();
    void followStore();

    void reload();
    void searchChanged(const QString& text);
    void userSelected();
    void updateOverlay();
    void popUpMenu(const QPoint& position);
    // The rows' context menu, made once over the window's commands.
    void buildMenu();

    PrinterStore& store_;
    Binding<std::optional<QString>> selection_;
    Binding<QString> searchBinding_;
    QueueCommands& commands_;
    QLineEdit* search_;
    QListView* list_;
    PrinterListModel* rows_;
    PrinterFilterModel* filter_;
    UnavailableView* overlay_;
    Spinner* spinner_;
    QMenu* menu_;
    // Set while the list changes under the user: the list's selection then
    // follows the window's, never the other way round.
    bool syncing_ = false;
};
