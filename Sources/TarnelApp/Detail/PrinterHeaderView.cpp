/*
 * Builds the printer header: two side-by-side sections, Status and Queue, each a bold title above
 * a rounded box holding a form of label and right-aligned value rows. The constructor builds every
 * widget once. `setContent` fills them from the printer's attribute group, the PPD path and the
 * driver filter report, masking secrets in administrator-given and URI text. It then calls
 * `fitHeight`, which picks one of two fixed heights by whether the driver row shows. `fitLines`
 * then trims the values' line counts until the rows fit, and `resizeEvent` runs it again whenever
 * the width changes.
 */
#include "TarnelApp/Detail/PrinterHeaderView.h"

#include "DudiVed/Base/SecretMasking.h"
#include "DudiVed/CupsAccess/Format.h"
#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/Widgets/Colours.h"
#include "TarnelApp/Widgets/Fonts.h"
#include "TarnelApp/Widgets/LineClampedLabel.h"
#include "TarnelApp/Widgets/MiddleElidedLabel.h"
#include "TarnelApp/Widgets/SectionBox.h"
#include "TarnelApp/Widgets/Symbols.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

using namespace DudiVed;

namespace {

using Texts::capitalised;
using Texts::fromUtf8;

// Gives the value converted from UTF-8 as it stands, or an em dash when the attribute is missing
// or empty.
QString orDash(const std::optional<std::string>& value)
{
    if (!value || value->empty()) return QStringLiteral("—");
    return fromUtf8(*value);
}

// A name the queue's administrator gave, shown as every name from cupsd is,
// with the password of every URI in it masked.
QString shownOrDash(const std::optional<std::string>& value)
{
    if (!value || value->empty()) return QStringLiteral("—");
    return Texts::shown(SecretMasking::maskedText(*value));
}

using Fonts::monospaced;

} // namespace

// A filled circle of 8 × 8 in the state's colour.
class StateDot : public QWidget {
public:
    // The fixed size keeps layouts from ever stretching the dot out of its circle.
    explicit StateDot(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(8, 8);
    }
    // The colour is also kept as the "stateColor" property so it can be read by name, and `update`
    // schedules the repaint that uses it.
    void setColor(const QColor& color)
    {
        color_ = color;
        setProperty("stateColor", color);
        update();
    }

protected:
    // With no pen the ellipse is filled to the widget's exact 8 × 8 rect, with no outline added
    // around it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(rect());
    }

private:
    QColor color_;
};

// The status section sits at layout index 0 and the queue section at index 1. The stretches split
// any spare width 2 : 3; 500 spare pixels, for example, give 200 and 300. The header starts at the
// regular height until `fitHeight` decides otherwise.
PrinterHeaderView::PrinterHeaderView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("printerHeader"));
    auto* sections = new QHBoxLayout(this);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(0);
    addStatusSection(sections);
    addQueueSection(sections);
    // The queue's values (URI, model, PPD path) are the longer ones.
    sections->setStretch(0, 2);
    sections->setStretch(1, 3);
    setFixedHeight(regularHeight);
}

// Returns the section's form so the caller adds its rows. The trailing stretch keeps the box at
// the top of the column when the header is taller than the rows need.
QFormLayout* PrinterHeaderView::addSection(QHBoxLayout* sections, const QString& title, const QString& name)
{
    // The title above a rounded box of label and value rows, inset like a
    // grouped form.
    auto* column = new QWidget(this);
    column->setObjectName(name);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(12, 8, 12, 8);
    columnLayout->setSpacing(4);
    auto* heading = new QLabel(title, column);
    heading->setObjectName(name + QStringLiteral(".title"));
    QFont bold = heading->font();
    bold.setWeight(QFont::DemiBold);
    heading->setFont(bold);
    heading->setContentsMargins(4, 0, 0, 0);
    Colours::paintSecondary(heading);
    columnLayout->addWidget(heading);
    auto* box = new SectionBox(column);
    auto* form = new QFormLayout(box);
    form->setContentsMargins(12, 8, 12, 8);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Labels always stay beside their values; long values wrap inside their own labels instead.
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    columnLayout->addWidget(box);
    columnLayout->addStretch(1);
    sections->addWidget(column, 1);
    return form;
}

// The labels kept here are the ones `fitLines` clamps, and `driver_` is the field whose row
// visibility `showsDriverRow` reads.
void PrinterHeaderView::addStatusSection(QHBoxLayout* sections)
{
    status_ = addSection(sections, QStringLiteral("Status"), QStringLiteral("header.status"));
    status_->addRow(QStringLiteral("State"), stateRow());
    // Long values wrap within their column; the window never widens for them.
    reasons_ = wrapped(QStringLiteral("header.reasons"), 4);
    reasons_->setSeparator(QStringLiteral(", "));
    status_->addRow(QStringLiteral("Reasons"), reasons_);
    message_ = wrapped(QStringLiteral("header.message"), 2);
    status_->addRow(QStringLiteral("Message"), message_);
    accepting_ = value(QStringLiteral("header.accepting"));
    status_->addRow(QStringLiteral("Accepting jobs"), accepting_);
    shared_ = value(QStringLiteral("header.shared"));
    status_->addRow(QStringLiteral("Shared"), shared_);
    status_->addRow(QStringLiteral("Driver"), driverRow());
}

// The leading stretch pushes the dot and the state text to the right edge, in line with the other
// right-aligned values.
QWidget* PrinterHeaderView::stateRow()
{
    auto* row = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(6);
    rowLayout->addStretch(1);
    dot_ = new StateDot(row);
    dot_->setObjectName(QStringLiteral("header.stateDot"));
    rowLayout->addWidget(dot_, 0, Qt::AlignVCenter);
    state_ = value(QStringLiteral("header.state"));
    rowLayout->addWidget(state_, 0, Qt::AlignVCenter);
    return row;
}

// The warning icon is fixed, and its symbol name is stored as a property. Only the row's
// visibility and its texts change with the driver filter report.
QWidget* PrinterHeaderView::driverRow()
{
    driver_ = new QWidget(this);
    driver_->setObjectName(QStringLiteral("header.driver"));
    auto* rowLayout = new QHBoxLayout(driver_);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(4);
    rowLayout->addStretch(1);
    driverIcon_ = new QLabel(driver_);
    // The icon is drawn at 14 × 14 pixels.
    driverIcon_->setPixmap(Symbols::icon(QStringLiteral("exclamationmark.triangle.fill")).pixmap(14, 14));
    driverIcon_->setProperty("symbol", QStringLiteral("exclamationmark.triangle.fill"));
    rowLayout->addWidget(driverIcon_);
    // A narrow column wraps the headline, and cuts it with "…" when
    // narrower still.
    driverText_ = wrapped(QStringLiteral("header.driverText"), 2);
    driverText_->setTextInteractionFlags(Qt::NoTextInteraction);
    rowLayout->addWidget(driverText_);
    return driver_;
}

// The device URI takes one line, elided in the middle rather than wrapped, in the monospaced font.
void PrinterHeaderView::addQueueSection(QHBoxLayout* sections)
{
    auto* queue = addSection(sections, QStringLiteral("Queue"), QStringLiteral("header.queue"));
    deviceURI_ = new MiddleElidedLabel(this);
    deviceURI_->setObjectName(QStringLiteral("header.deviceURI"));
    deviceURI_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    deviceURI_->setFont(monospaced());
    deviceURI_->setTextFormat(Qt::PlainText);
    deviceURI_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    deviceURI_->setCutsURIs(true);
    queue->addRow(QStringLiteral("Device URI"), deviceURI_);
    queue->addRow(QStringLiteral("Model"), modelColumn());
    location_ = wrapped(QStringLiteral("header.location"), 2);
    queue->addRow(QStringLiteral("Location"), location_);
    description_ = wrapped(QStringLiteral("header.description"), 2);
    queue->addRow(QStringLiteral("Description"), description_);
}

QWidget* PrinterHeaderView::modelColumn()
{
    // The make and model, and below it the queue's PPD in small print.
    auto* column = new QWidget(this);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(2);
    model_ = wrapped(QStringLiteral("header.model"), 2);
    columnLayout->addWidget(model_);
    ppd_ = wrapped(QStringLiteral("header.ppd"), 2);
    Colours::paintSecondary(ppd_);
    columnLayout->addWidget(ppd_);
    return column;
}

// Builds the empty header, then fills it at once.
PrinterHeaderView::PrinterHeaderView(const IPPGroup& printer, const std::optional<QString>& ppdPath,
    const std::optional<DriverFilterReport>& driverFilters, QWidget* parent)
    : PrinterHeaderView(parent)
{
    setContent(printer, ppdPath, driverFilters);
}

// A label that wraps up to `maxLines` lines, right-aligned and selectable like the single-line
// values.
LineClampedLabel* PrinterHeaderView::wrapped(const QString& objectName, int maxLines)
{
    auto* label = new LineClampedLabel(maxLines, this);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for a word of ten letters of the wider font: on a narrow window
    // a value wraps between words rather than inside them.
    label->setMinimumWidth(QFontMetrics(monospaced()).horizontalAdvance(QString(10, QLatin1Char('m'))));
    return label;
}

// `setFixedHeight` runs only when the height differs, so an unchanged header causes no relayout.
// The lines are refitted every time, since the texts may have changed.
void PrinterHeaderView::fitHeight()
{
    // The driver row shows when the driver filters are flagged.
    const int wanted = showsDriverRow() ? flaggedHeight : regularHeight;
    if (minimumHeight() != wanted || maximumHeight() != wanted) setFixedHeight(wanted);
    fitLines();
}

// Each entry in the tables pairs a label with the line count it gets at that step.
void PrinterHeaderView::fitLines()
{
    struct Clamp {
        LineClampedLabel* label;
        int lines;
    };
    // Every value with all its lines, then, while the rows need more than the
    // header's height at its width, one line less at a time: the secondary
    // texts first, the state's own last.
    const Clamp most[] = { { reasons_, 4 }, { message_, 2 }, { driverText_, 2 }, { model_, 2 }, { ppd_, 2 },
        { location_, 2 }, { description_, 2 } };
    // Restoring the full counts first lets a widened header win back lines it lost at a narrower
    // width.
    for (const Clamp& clamp : most)
        clamp.label->setMaxLines(clamp.lines);
    // Reasons shrink from 4 to 2 lines first, and reach 1 line only at the very end. If restoring
    // all lines left the rows 10 pixels too tall and the first cut frees that much, the loop stops
    // after that single cut.
    const Clamp fewer[] = { { reasons_, 2 }, { ppd_, 1 }, { description_, 1 }, { location_, 1 }, { model_, 1 },
        { message_, 1 }, { driverText_, 1 }, { reasons_, 1 } };
    const auto needed = [this] {
        // A label's new line count reaches the header's layout only once its
        // box and column have passed it on: they do so now.
        for (const char* part : { "sectionBox", "header.status", "header.queue" })
            for (QWidget* widget : findChildren<QWidget*>(QLatin1String(part)))
                widget->updateGeometry();
        // The height the whole header layout wants at its current width, with the new line counts
        // applied.
        return layout()->totalHeightForWidth(width());
    };
    for (const Clamp& clamp : fewer) {
        // The check comes before each cut, so a header that already fits keeps every line. If even
        // the last cut does not fit, each label stays at its smallest count.
        if (needed() <= height()) break;
        clamp.label->setMaxLines(clamp.lines);
    }
}

void PrinterHeaderView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The height is fixed and wrapping depends only on width, so a change of height alone needs no
    // refit.
    if (event->size().width() != event->oldSize().width()) fitLines();
}

QLabel* PrinterHeaderView::value(const QString& objectName)
{
    auto* label = new QLabel(this);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The "none" keyword is dropped, so a printer reporting only "none" gives an empty list, which
// `setContent` shows as "None".
QStringList PrinterHeaderView::reasons(const IPPGroup& printer)
{
    QStringList list;
    for (const auto& reason : printer.strings("printer-state-reasons"))
        if (reason != "none") list << Texts::fromCupsd(reason);
    return list;
}

// The measured widths are thrown away; only the side effect of loading each font matters.
void PrinterHeaderView::prepareFonts() const
{
    // The first text measured in a font loads that font: a few milliseconds
    // each for the fixed-pitch ones.
    for (const QFont& used : { font(), monospaced(), captionFont(font()), captionFont(monospaced()) })
        QFontMetrics(used).horizontalAdvance(QStringLiteral("ipp://—"));
}

// Takes 85 % of the header's own point size, not of `base`'s, and applies it to `base`'s family:
// 13 pt becomes 11.05 pt, for example.
QFont PrinterHeaderView::captionFont(QFont base) const
{
    base.setPointSizeF(font().pointSizeF() * 0.85);
    return base;
}

bool PrinterHeaderView::showsDriverRow() const { return status_->isRowVisible(driver_); }

void PrinterHeaderView::setContent(const IPPGroup& printer, const std::optional<QString>& ppdPath,
    const std::optional<DriverFilterReport>& driverFilters)
{
    // A missing accepting-jobs attribute counts as accepting when the state colour is chosen.
    stateColor_ = Colours::stateColour(
        printer.integer("printer-state"), printer.boolean("printer-is-accepting-jobs").value_or(true));
    dot_->setColor(stateColor_);
    state_->setText(capitalised(fromUtf8(Format::printerState(printer.integer("printer-state")))));

    const QStringList reasonList = reasons(printer);
    // Reason keywords are shown in the monospaced font, while the word "None" uses the regular
    // one.
    if (reasonList.isEmpty()) {
        reasons_->setFont(font());
        reasons_->setFullText(QStringLiteral("None"));
    } else {
        reasons_->setFont(monospaced());
        reasons_->setFullText(reasonList.join(QStringLiteral(", ")));
    }
    const auto message = printer.string("printer-state-message");
    // The message is masked before the empty check, so a message that is empty after masking also
    // shows a dash.
    message_->setFullText(orDash(message ? std::optional(SecretMasking::maskedText(*message)) : std::nullopt));
    const auto accepting = printer.boolean("printer-is-accepting-jobs");
    // A missing attribute reads "Yes" for accepting jobs but "No" for shared.
    accepting_->setText(accepting && !*accepting ? QStringLiteral("No") : QStringLiteral("Yes"));
    const auto shared = printer.boolean("printer-is-shared");
    shared_->setText(shared && *shared ? QStringLiteral("Yes") : QStringLiteral("No"));

    // The driver row shows only when a report exists and it has a headline. Without one, its texts
    // and tooltip are cleared.
    const auto headline = driverFilters ? driverFilters->headline() : std::nullopt;
    status_->setRowVisible(driver_, headline.has_value());
    if (headline) {
        driverText_->setFullText(fromUtf8(*headline));
        const auto detail = driverFilters->detail();
        // The row's tooltip is the report's detail when there is one, otherwise the headline
        // again.
        driver_->setToolTip(fromUtf8(detail.value_or(*headline)));
        // The headline, however it is cut, and what the row tells.
        driverText_->setToolTip(
            detail ? fromUtf8(*headline) + QLatin1Char('\n') + fromUtf8(*detail) : fromUtf8(*headline));
    } else {
        driverText_->setFullText(QString());
        driver_->setToolTip(QString());
    }
    // The whole row carries the help text.
    if (auto* rowLabel = status_->labelForField(driver_)) rowLabel->setToolTip(driver_->toolTip());

    // Only the password part of the URI is masked.
    const auto uri = printer.string("device-uri");
    // cupsd keeps a device URI's user-info to itself; another server need not.
    deviceURI_->setFullText(uri ? fromUtf8(SecretMasking::maskedURI(*uri)) : QStringLiteral("—"));
    const auto makeAndModel = printer.string("printer-make-and-model");
    model_->setFullText(makeAndModel ? fromUtf8(*makeAndModel) : QStringLiteral("—"));
    // A PPD path is set in the small monospaced caption font; the fallback note uses the small
    // regular font.
    if (ppdPath) {
        ppd_->setFont(captionFont(monospaced()));
        ppd_->setFullText(*ppdPath);
    } else {
        ppd_->setFont(captionFont(font()));
        ppd_->setFullText(QStringLiteral("No PPD (driverless or raw)"));
    }
    location_->setFullText(shownOrDash(printer.string("printer-location")));
    description_->setFullText(shownOrDash(printer.string("printer-info")));
    // This runs last, so the height and line counts are measured against the texts just set and
    // the driver row's new visibility.
    fitHeight();
}
