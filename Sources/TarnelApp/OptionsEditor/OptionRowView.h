// One option row of the Options tab, drawn from the queue's OptionsModel.
#pragma once

#include "DudiVed/Options/OptionRows.h"
#include "TarnelApp/OptionsEditor/OptionsModel.h"
#include "TarnelApp/OptionsEditor/StatusIndicator.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QLayout;
class PickerEntries;

// One option of the form: label, key (with the field's hint), a detail line,
// the control ("option.<key>") and the status indicator.
class OptionRowView : public QWidget {
    Q_OBJECT
public:
    OptionRowView(OptionsModel* model, DudiVed::OptionRow row, QWidget* parent = nullptr);

    const DudiVed::OptionRow& row() const { return row_; }
    QWidget* control() const { return control_; }
    QWidget* valueColumn() const { return valueColumn_; }
    StatusIndicator* indicator() const { return indicator_; }
    QLabel* detailLabel() const { return detail_; }
    QLabel* keyLabel() const { return key_; }

    // Redraws the row from the model.
    void refresh();

private:
    // The label column: title, key line and detail line.
    QLayout* labelColumn();
    // The value column: the control and the status indicator.
    QWidget* buildValueColumn();
    // The editing control of the row's kind, or the read-only value.
    QWidget* makeControl();
    void refreshPicker(const std::optional<QString>& value);

    OptionsModel* model_;
    DudiVed::OptionRow row_;
    QLabel* title_;
    QLabel* key_;
    QLabel* detail_;
    QWidget* valueColumn_;
    QWidget* control_ = nullptr;
    StatusIndicator* indicator_;
    // The picker's entries as shown: (title, tag).
    PickerEntries* entries_ = nullptr;
};
