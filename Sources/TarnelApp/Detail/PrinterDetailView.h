// The detail pane of the selected queue: the printer header (state and
// identity as read from cupsd) or a failure view, and below it the jobs table
// or the options editor. The pane loads its detail model when it is first
// shown and again after every change of the store's revision.
#pragma once

#include "TarnelApp/Detail/JobsView.h"
#include "TarnelApp/Detail/PrinterDetailModel.h"
#include "TarnelApp/OptionsEditor/OptionsView.h"
#include "TarnelApp/Widgets/Colours.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <set>

class ElidedLabel;
class QFormLayout;
class QFrame;
class QLabel;
class QVBoxLayout;
class StateDot;
class UnavailableView;
class WrappedLabel;

// The state and identity of a queue: a "Status" and a "Queue" section side by
// side, 262 points high, 300 when the driver filters are flagged.
class PrinterHeaderView : public QWidget {
    Q_OBJECT
public:
    explicit PrinterHeaderView(QWidget* parent = nullptr);
    PrinterHeaderView(const DudiVed::IPPGroup& printer, const std::optional<QString>& ppdPath,
        const std::optional<DudiVed::DriverFilterReport>& driverFilters, QWidget* parent = nullptr);

    // Shows another printer; every row falls back to its own text when its
    // attribute is absent.
    void setContent(const DudiVed::IPPGroup& printer, const std::optional<QString>& ppdPath,
        const std::optional<DudiVed::DriverFilterReport>& driverFilters);

    // "printer-state-reasons" without "none".
    static QStringList reasons(const DudiVed::IPPGroup& printer);
    static int heightFor(const std::optional<DudiVed::DriverFilterReport>& driverFilters);

    // Loads the fonts the rows use, ahead of the first content.
    void prepareFonts() const;

    QColor shownStateColor() const { return stateColor_; }
    bool showsDriverRow() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* value(const QString& objectName);
    WrappedLabel* wrapped(const QString& objectName, int maxLines);
    void fitHeight();
    // `base` at the size of the small print under the model.
    QFont captionFont(QFont base) const;

    QColor stateColor_ = Colours::stateGreen;
    int baseHeight_ = heightFor(std::nullopt);
    QFormLayout* status_;
    StateDot* dot_;
    QLabel* state_;
    WrappedLabel* reasons_;
    WrappedLabel* message_;
    QLabel* accepting_;
    QLabel* shared_;
    QWidget* driver_;
    QLabel* driverIcon_;
    QLabel* driverText_;
    ElidedLabel* deviceURI_;
    WrappedLabel* model_;
    WrappedLabel* ppd_;
    WrappedLabel* location_;
    WrappedLabel* description_;
};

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
    PrinterHeaderView* header_ = nullptr;
    UnavailableView* failure_ = nullptr;
    QFrame* divider_ = nullptr;
    JobsView* jobs_ = nullptr;
    QPointer<OptionsView> optionsView_;
};
