// The detail pane of the selected queue: the printer header (state and
// identity as read from cupsd) or a failure view, and below it the jobs table
// or the options editor. The pane loads its detail model when it is first
// shown and again after every change of the store's revision.
#pragma once

#include "TarnelApp/Detail/JobsView.h"
#include "TarnelApp/Detail/PrinterDetailModel.h"
#include "TarnelApp/Detail/PrinterHeaderView.h"
#include "TarnelApp/OptionsEditor/OptionsView.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QFrame;
class QVBoxLayout;
class UnavailableView;

class PrinterDetailView : public QWidget {
    Q_OBJECT
public:
    // `options` may be empty; the Options tab then stays blank.
    PrinterDetailView(std::shared_ptr<PrinterDetailModel> model, std::shared_ptr<OptionsModel> options,
        PrinterStore* store, DetailTab tab, QWidget* parent = nullptr);
    ~PrinterDetailView() override;

    // A pane that builds its parts one `buildStep` at a time: until the last
    // step it has none of them.
    static PrinterDetailView* inSteps(std::shared_ptr<PrinterDetailModel> model, std::shared_ptr<OptionsModel> options,
        PrinterStore* store, DetailTab tab, QWidget* parent);
    // Builds the next part, each a few milliseconds of work: the header, the
    // jobs table, each polished in a step of its own, then the tab. Returns
    // whether the pane is complete.
    bool buildStep();
    bool isBuilt() const { return built_ == Built::all; }

    const std::shared_ptr<PrinterDetailModel>& model() const { return model_; }
    DetailTab tab() const { return isBuilt() ? tab_ : wantedTab_; }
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
    // What of the pane is there, in the order it is built.
    enum class Built { frame, header, headerPolished, jobs, jobsPolished, all };
    struct InSteps { };
    PrinterDetailView(std::shared_ptr<PrinterDetailModel> model, std::shared_ptr<OptionsModel> options,
        PrinterStore* store, DetailTab tab, QWidget* parent, InSteps);

    void refreshHeader();
    // Adds the jobs table or the options editor below the header, taking the
    // rest of the pane.
    void addTabPart(QWidget* part);

    std::shared_ptr<PrinterDetailModel> model_;
    std::shared_ptr<OptionsModel> options_;
    QPointer<PrinterStore> store_;
    DetailTab tab_;
    // The tab asked for, set once the pane is built.
    DetailTab wantedTab_;
    Built built_ = Built::frame;
    bool loaded_ = false;
    QVBoxLayout* layout_;
    // The header, the failure view and the divider under them: above the
    // jobs, or scrolled with the options editor's rows.
    QWidget* headerPart_ = nullptr;
    PrinterHeaderView* header_ = nullptr;
    UnavailableView* failure_ = nullptr;
    QFrame* divider_ = nullptr;
    JobsView* jobs_ = nullptr;
    QPointer<OptionsView> optionsView_;
};
