// The root view of the one window: creates the store, loads the queues when
// first shown, keeps driver loading in step with the store's revision, shows
// the status bar and the store's failure alerts, and offers Refresh (Ctrl+R).
#pragma once

#include "TarnelApp/PrinterStore.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QAction;
class QLabel;
class QListWidget;
class QMessageBox;

class ContentView : public QWidget {
    Q_OBJECT
public:
    explicit ContentView(QWidget* parent = nullptr);

    PrinterStore& store() { return *store_; }
    QAction* refreshAction() const { return refreshAction_; }
    const std::optional<QString>& selection() const { return selection_; }
    const QString& detailTab() const { return tab_; }

    // Awaits a refresh, then increments the store's revision so that driver
    // loading and the detail pane follow.
    QCoro::Task<> refreshCommand();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> startUp();
    void showQueues();
    void showStatus();
    void showFailure();

    PrinterStore* store_;
    std::optional<QString> selection_;
    QString tab_;
    bool started_ = false;
    QListWidget* queueList_;
    QLabel* statusLabel_;
    QLabel* summaryLabel_;
    QAction* refreshAction_;
    QPointer<QMessageBox> alert_;
};
