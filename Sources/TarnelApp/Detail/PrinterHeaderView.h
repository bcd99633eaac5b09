// The state and identity of a queue as read from cupsd, at the top of the
// detail pane.
#pragma once

#include "DudiVed/CupsAccess/IPPTypes.h"
#include "DudiVed/Drivers/DriverFilters.h"
#include "TarnelApp/Widgets/Colours.h"

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <optional>

class MiddleElidedLabel;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class StateDot;
class LineClampedLabel;

// The state and identity of a queue: a "Status" and a "Queue" section side by
// side, 262 points high, 300 when the driver filters are flagged, whatever
// the queue's texts: a long value gives up lines (the last one ends in "…",
// the whole text is its tooltip) rather than make the header taller.
class PrinterHeaderView : public QWidget {
    Q_OBJECT
public:
    static constexpr int regularHeight = 262;
    static constexpr int flaggedHeight = 300;

    explicit PrinterHeaderView(QWidget* parent = nullptr);
    PrinterHeaderView(const DudiVed::IPPGroup& printer, const std::optional<QString>& ppdPath,
        const std::optional<DudiVed::DriverFilterReport>& driverFilters, QWidget* parent = nullptr);

    // Shows another printer; every row falls back to its own text when its
    // attribute is absent.
    void setContent(const DudiVed::IPPGroup& printer, const std::optional<QString>& ppdPath,
        const std::optional<DudiVed::DriverFilterReport>& driverFilters);

    // "printer-state-reasons" without "none".
    static QStringList reasons(const DudiVed::IPPGroup& printer);

    // Loads the fonts the rows use, ahead of the first content.
    void prepareFonts() const;

    QColor shownStateColor() const { return stateColor_; }
    bool showsDriverRow() const;

    // The height is the header's own, never one for its width.
    bool hasHeightForWidth() const override { return false; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The two sections, built row by row.
    void addStatusSection(QHBoxLayout* sections);
    void addQueueSection(QHBoxLayout* sections);
    // A titled section in a column of its own: its form of label and value
    // rows.
    QFormLayout* addSection(QHBoxLayout* sections, const QString& title, const QString& name);
    // The value of the "State" row: the dot, then the state's name.
    QWidget* stateRow();
    // The value of the "Driver" row: a warning symbol and the headline.
    QWidget* driverRow();
    QWidget* modelColumn();
    QLabel* value(const QString& objectName);
    LineClampedLabel* wrapped(const QString& objectName, int maxLines);
    // The header's height, and as many lines of each long value as it holds
    // at its width.
    void fitHeight();
    void fitLines();
    // `base` at the size of the small print under the model.
    QFont captionFont(QFont base) const;

    QColor stateColor_ = Colours::stateGreen;
    QFormLayout* status_;
    StateDot* dot_;
    QLabel* state_;
    LineClampedLabel* reasons_;
    LineClampedLabel* message_;
    QLabel* accepting_;
    QLabel* shared_;
    QWidget* driver_;
    QLabel* driverIcon_;
    LineClampedLabel* driverText_;
    MiddleElidedLabel* deviceURI_;
    LineClampedLabel* model_;
    LineClampedLabel* ppd_;
    LineClampedLabel* location_;
    LineClampedLabel* description_;
};
