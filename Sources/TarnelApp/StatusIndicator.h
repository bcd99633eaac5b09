// The status indicator of an option row or a manual pair in the Options tab.
#pragma once

#include "TarnelApp/OptionsModel.h"
#include "TarnelApp/Spinner.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class SheetBody;
class WrappingText;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;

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
