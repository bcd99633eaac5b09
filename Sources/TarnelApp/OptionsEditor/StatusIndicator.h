// The status indicator of an option row or a manual pair in the Options tab.
#pragma once

#include "TarnelApp/OptionsEditor/OptionsModel.h"
#include "TarnelApp/Widgets/Spinner.h"

#include <QWidget>

#include <optional>

// Whether a row or a manual pair is unchanged, changed, being applied,
// applied and verified, or not applied. Always 16 × 16, so rows stay aligned.
class StatusIndicator : public QWidget {
    Q_OBJECT
public:
    explicit StatusIndicator(QWidget* parent = nullptr);

    void setStatus(const std::optional<OptionsModel::RowStatus>& status, bool pending);
    const std::optional<OptionsModel::RowStatus>& status() const { return status_; }
    bool pending() const { return pending_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<OptionsModel::RowStatus> status_;
    bool pending_ = false;
    Spinner* spinner_;
};
