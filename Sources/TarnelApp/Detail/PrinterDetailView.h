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

    QColor shownStateColor() const { return stateColor_; }
    bool showsDriverRow() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* value(const QString& objectName);
    WrappedLabel* wrapped(const QString& objectName, int maxLines);
    void fitHeight();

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
    // Adds the jobs table or the options editor below the header, taking the
    // rest of the pane.
    void addTabPart(QWidget* part);

    std::shared_ptr<PrinterDetailModel> model_;
    std::shared_ptr<OptionsModel> options_;
    QPointer<PrinterStore> store_;
    DetailTab tab_;
    bool loaded_ = false;
    QVBoxLayout* layout_;
    PrinterHeaderView* header_;
    UnavailableView* failure_;
    QFrame* divider_;
    JobsView* jobs_;
    QPointer<OptionsView> optionsView_;
};
