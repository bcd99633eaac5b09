// The root view of the one window. Owns the store and the models of the
// selected queue, remembers the selection and the detail tab, and composes
// the window: the queue sidebar and the detail pane side by side, the status
// bar below them, the toolbar, the confirmation dialogs, the add/modify and
// quick-action sheets and the store's failure alert. Loads the queues when
// first shown and keeps driver loading in step with the store's revision.
#pragma once

#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Detail/PrinterDetailModel.h"
#include "TarnelApp/Window/QueueCommands.h"
#include "TarnelApp/Window/Sidebar.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class AddPrinterModel;
class AddPrinterSheet;
class OptionsModel;
class PrinterDetailView;
class QMainWindow;
class QSplitter;
class QStackedWidget;
class QTimer;
class QuickActionModel;
class QuickActionSheet;
class StatusBar;
class UnavailableView;
class WindowToolbar;

class ContentView : public QWidget {
    Q_OBJECT
public:
    // Inside a QMainWindow the toolbar goes to the window; otherwise it sits
    // on top of the content.
    explicit ContentView(QWidget* parent = nullptr);
    ~ContentView() override;

    PrinterStore& store() { return *store_; }

    const std::optional<QString>& selection() const { return selection_; }
    DetailTab detailTab() const { return tab_; }
    // The listed queue of the selection, if it is listed.
    std::optional<PrinterSummary> selectedPrinter() const;
    // The selection's name, else "Tarnel".
    QString title() const;

    // What the sidebar's list writes: held back behind the discard dialog
    // while the options editor has unapplied edits.
    void selectFromList(const std::optional<QString>& queue);
    void setDetailTab(DetailTab tab);
    // The callbacks of the queue commands that open a dialog or a sheet,
    // handed to both sets of commands: the toolbar's and the row menu's.
    SidebarActions sidebarActions();

    // Awaits a refresh, then increments the store's revision so that driver
    // loading and the detail pane follow.
    QCoro::Task<> refreshCommand();
    // Fetches the queue's attributes and opens the sheet in modify mode;
    // silent when the fetch fails.
    QCoro::Task<> modify(PrinterSummary printer);
    // Opens the sheet in add mode.
    void addPrinter();
    void quick(const DudiVed::QuickAction& action, const QString& queue);
    void confirmCancelAll(const PrinterSummary& printer);
    void confirmDelete(const PrinterSummary& printer);

    // The attributes the modify sheet is filled from, in request order, and
    // the printer-uuid that tells the queue from one of that name added later.
    static const std::vector<std::string>& modifyAttributes();

    QSize minimumSizeHint() const override;

signals:
    void titleChanged(const QString& title);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Whether the options of a queue just selected put their first load on
    // the status line, or leave the line there (an add's own).
    enum class OptionsLoad { reported, quiet };

    // The steps of the constructor.
    void readRememberedState();
    void buildToolbar();
    void buildSidebar();
    void buildDetailColumn();
    // The sidebar and the detail column side by side above the status bar;
    // the toolbar goes to `window`, or on top of the content without one.
    void layOut(QMainWindow* window);
    // Connects what the window shows to the store's changes.
    void followStore();

    QCoro::Task<> startUp();
    // The window's own selection change: asks nothing.
    void setSelection(const std::optional<QString>& queue, OptionsLoad optionsLoad = OptionsLoad::reported);
    // Drops the models of the queue selected before and creates those of the
    // selected queue, if any.
    void replaceSelectionModels(OptionsLoad optionsLoad);
    void showDetail();
    // Whether a queue is selected and its models are there to show.
    bool wantsPane() const;
    // Whether `pane` exists and was built for the selected queue's model.
    bool showsSelection(const PrinterDetailView* pane) const;
    // The timer's step: builds the selected queue's pane off screen, one
    // part per turn of the event loop, and shows it on the turn after.
    void followList();
    // A pane for the selected queue and tab, not yet in the stack.
    PrinterDetailView* buildPane();
    // Builds the remembered selection's pane ahead, on the window's first
    // show, before the list has it.
    void buildRememberedPane();
    // Takes the pane built ahead out of the stack, if it is there, and
    // deletes it.
    void dropBuiltPane();
    // Aims the queue commands at the listed selected queue and shows the
    // toolbar's state.
    void showToolbar();
    void showStatus();
    void showFailure();
    QCoro::Task<> deleteConfirmed(PrinterSummary printer);
    // Loads the Options pane of `queue` afresh, its unapplied edits dropped,
    // when it is the selection.
    void reloadOptions(const QString& queue);
    // Opens a new sheet over the window for `model`, which `slot` keeps
    // until that sheet finishes; the sheet of that kind still open closes
    // first. `extra` goes to the sheet's constructor after the model.
    template <typename Sheet, typename Model, typename... Extra>
    void openSheet(QPointer<Sheet>& sheet, std::shared_ptr<Model>& slot, std::shared_ptr<Model> model, Extra... extra);

    PrinterStore* store_;
    std::optional<QString> selection_;
    DetailTab tab_ = DetailTab::jobs;
    QString search_;
    std::shared_ptr<PrinterDetailModel> detail_;
    std::shared_ptr<OptionsModel> options_;
    std::optional<QString> proposedSelection_;
    std::shared_ptr<QuickActionModel> quickAction_;
    std::shared_ptr<AddPrinterModel> addPrinter_;

    bool started_ = false;
    // The toolbar's, and the rows' menu's.
    QueueCommands* commands_;
    QueueCommands* rowCommands_;
    WindowToolbar* toolbar_;
    SidebarView* sidebar_;
    QSplitter* splitter_;
    QStackedWidget* detailStack_;
    QTimer* detailTimer_;
    UnavailableView* placeholder_;
    // Shows one queue for its whole life: the detail model it was built for.
    QPointer<PrinterDetailView> pane_;
    // A pane built ahead for the selection (the remembered queue's, or one
    // followList is building), not yet on screen.
    QPointer<PrinterDetailView> builtPane_;
    StatusBar* statusBar_;
    QPointer<QMessageBox> discardDialog_;
    QPointer<QMessageBox> cancelAllDialog_;
    QPointer<QMessageBox> deleteDialog_;
    QPointer<QMessageBox> alert_;
    QPointer<QuickActionSheet> quickActionSheet_;
    QPointer<AddPrinterSheet> addPrinterSheet_;
};
