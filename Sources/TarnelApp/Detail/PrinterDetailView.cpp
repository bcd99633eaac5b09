#include "TarnelApp/Detail/PrinterDetailView.h"

#include "DudiVed/Base/SecretMasking.h"
#include "DudiVed/CupsAccess/Format.h"
#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/OptionsEditor/OptionsView.h"
#include "TarnelApp/Widgets/Colours.h"
#include "TarnelApp/Widgets/Divider.h"
#include "TarnelApp/Widgets/ElidedLabel.h"
#include "TarnelApp/Widgets/Fonts.h"
#include "TarnelApp/Widgets/SectionBox.h"
#include "TarnelApp/Widgets/Symbols.h"
#include "TarnelApp/Widgets/UnavailableView.h"
#include "TarnelApp/Widgets/WrappedLabel.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

using namespace DudiVed;

namespace {

using Texts::capitalised;
using Texts::text;

QString orDash(const std::optional<std::string>& value)
{
    if (!value || value->empty()) return QStringLiteral("—");
    return text(*value);
}

// A name the queue's administrator gave, shown as every name from cupsd is.
QString shownOrDash(const std::optional<std::string>& value)
{
    if (!value || value->empty()) return QStringLiteral("—");
    return Texts::shown(*value);
}

using Fonts::monospaced;

void setSecondary(QWidget* widget) { widget->setForegroundRole(QPalette::PlaceholderText); }

} // namespace

// A filled circle of 8 × 8 in the state's colour.
class StateDot : public QWidget {
public:
    explicit StateDot(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(8, 8);
    }
    void setColor(const QColor& color)
    {
        color_ = color;
        setProperty("stateColor", color);
        update();
    }

protected:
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

// --- Header --------------------------------------------------------------------

PrinterHeaderView::PrinterHeaderView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("printerHeader"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Each section: its title above a rounded box of label and value rows,
    // inset like a grouped form.
    const auto section = [this, layout](const QString& title, const QString& name) {
        auto* column = new QWidget(this);
        column->setObjectName(name);
        auto* columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(16, 12, 16, 12);
        columnLayout->setSpacing(6);
        auto* heading = new QLabel(title, column);
        heading->setObjectName(name + QStringLiteral(".title"));
        QFont bold = heading->font();
        bold.setWeight(QFont::DemiBold);
        heading->setFont(bold);
        heading->setContentsMargins(4, 0, 0, 0);
        setSecondary(heading);
        columnLayout->addWidget(heading);
        auto* box = new SectionBox(column);
        auto* form = new QFormLayout(box);
        form->setContentsMargins(12, 10, 12, 10);
        form->setHorizontalSpacing(16);
        form->setVerticalSpacing(16);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        form->setRowWrapPolicy(QFormLayout::DontWrapRows);
        columnLayout->addWidget(box);
        columnLayout->addStretch(1);
        layout->addWidget(column, 1);
        return form;
    };

    status_ = section(QStringLiteral("Status"), QStringLiteral("header.status"));
    auto* stateRow = new QWidget(this);
    auto* stateLayout = new QHBoxLayout(stateRow);
    stateLayout->setContentsMargins(0, 0, 0, 0);
    stateLayout->setSpacing(6);
    stateLayout->addStretch(1);
    dot_ = new StateDot(stateRow);
    dot_->setObjectName(QStringLiteral("header.stateDot"));
    stateLayout->addWidget(dot_, 0, Qt::AlignVCenter);
    state_ = value(QStringLiteral("header.state"));
    stateLayout->addWidget(state_, 0, Qt::AlignVCenter);
    status_->addRow(QStringLiteral("State"), stateRow);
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
    driver_ = new QWidget(this);
    driver_->setObjectName(QStringLiteral("header.driver"));
    auto* driverLayout = new QHBoxLayout(driver_);
    driverLayout->setContentsMargins(0, 0, 0, 0);
    driverLayout->setSpacing(4);
    driverLayout->addStretch(1);
    driverIcon_ = new QLabel(driver_);
    driverIcon_->setPixmap(Symbols::icon(QStringLiteral("exclamationmark.triangle.fill")).pixmap(14, 14));
    driverIcon_->setProperty("symbol", QStringLiteral("exclamationmark.triangle.fill"));
    driverLayout->addWidget(driverIcon_);
    driverText_ = value(QStringLiteral("header.driverText"));
    driverLayout->addWidget(driverText_);
    status_->addRow(QStringLiteral("Driver"), driver_);

    auto* queue = section(QStringLiteral("Queue"), QStringLiteral("header.queue"));
    auto* uri = new ElidedLabel(this);
    uri->setObjectName(QStringLiteral("header.deviceURI"));
    uri->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    uri->setFont(monospaced());
    uri->setTextFormat(Qt::PlainText);
    uri->setTextInteractionFlags(Qt::TextSelectableByMouse);
    deviceURI_ = uri;
    queue->addRow(QStringLiteral("Device URI"), deviceURI_);
    auto* modelColumn = new QWidget(this);
    auto* modelLayout = new QVBoxLayout(modelColumn);
    modelLayout->setContentsMargins(0, 0, 0, 0);
    modelLayout->setSpacing(2);
    model_ = wrapped(QStringLiteral("header.model"), 2);
    modelLayout->addWidget(model_);
    ppd_ = wrapped(QStringLiteral("header.ppd"), 2);
    setSecondary(ppd_);
    modelLayout->addWidget(ppd_);
    queue->addRow(QStringLiteral("Model"), modelColumn);
    location_ = wrapped(QStringLiteral("header.location"), 2);
    queue->addRow(QStringLiteral("Location"), location_);
    description_ = wrapped(QStringLiteral("header.description"), 2);
    queue->addRow(QStringLiteral("Description"), description_);

    // Empty rows fit the fixed height; measuring them here would only load
    // fonts and lay out the sections at a width the header does not have yet.
    setFixedHeight(baseHeight_);
}

PrinterHeaderView::PrinterHeaderView(const IPPGroup& printer, const std::optional<QString>& ppdPath,
    const std::optional<DriverFilterReport>& driverFilters, QWidget* parent)
    : PrinterHeaderView(parent)
{
    setContent(printer, ppdPath, driverFilters);
}

WrappedLabel* PrinterHeaderView::wrapped(const QString& objectName, int maxLines)
{
    auto* label = new WrappedLabel(maxLines, this);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

void PrinterHeaderView::fitHeight()
{
    // The fixed height holds ordinary content; wrapped long values get the
    // few lines more they need.
    const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : 0;
    setFixedHeight(std::max(baseHeight_, needed));
}

void PrinterHeaderView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) fitHeight();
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

QStringList PrinterHeaderView::reasons(const IPPGroup& printer)
{
    QStringList list;
    for (const auto& reason : printer.strings("printer-state-reasons"))
        if (reason != "none") list << Texts::fromCupsd(reason);
    return list;
}

int PrinterHeaderView::heightFor(const std::optional<DriverFilterReport>& driverFilters)
{
    return driverFilters && driverFilters->isFlagged() ? 300 : 262;
}

void PrinterHeaderView::prepareFonts() const
{
    // The first text measured in a font loads that font: a few milliseconds
    // each for the fixed-pitch ones.
    for (const QFont& used : { font(), monospaced(), captionFont(font()), captionFont(monospaced()) })
        QFontMetrics(used).horizontalAdvance(QStringLiteral("ipp://—"));
}

QFont PrinterHeaderView::captionFont(QFont base) const
{
    base.setPointSizeF(font().pointSizeF() * 0.85);
    return base;
}

bool PrinterHeaderView::showsDriverRow() const { return status_->isRowVisible(driver_); }

void PrinterHeaderView::setContent(const IPPGroup& printer, const std::optional<QString>& ppdPath,
    const std::optional<DriverFilterReport>& driverFilters)
{
    stateColor_ = Colours::stateColour(
        printer.integer("printer-state"), printer.boolean("printer-is-accepting-jobs").value_or(true));
    dot_->setColor(stateColor_);
    state_->setText(capitalised(text(Format::printerState(printer.integer("printer-state")))));

    const QStringList reasonList = reasons(printer);
    if (reasonList.isEmpty()) {
        reasons_->setFont(font());
        reasons_->setFullText(QStringLiteral("None"));
    } else {
        reasons_->setFont(monospaced());
        reasons_->setFullText(reasonList.join(QStringLiteral(", ")));
    }
    const auto message = printer.string("printer-state-message");
    message_->setFullText(orDash(message ? std::optional(SecretMasking::maskedText(*message)) : std::nullopt));
    const auto accepting = printer.boolean("printer-is-accepting-jobs");
    accepting_->setText(accepting && !*accepting ? QStringLiteral("No") : QStringLiteral("Yes"));
    const auto shared = printer.boolean("printer-is-shared");
    shared_->setText(shared && *shared ? QStringLiteral("Yes") : QStringLiteral("No"));

    const auto headline = driverFilters ? driverFilters->headline() : std::nullopt;
    status_->setRowVisible(driver_, headline.has_value());
    if (headline) {
        driverText_->setText(text(*headline));
        const auto detail = driverFilters->detail();
        driver_->setToolTip(text(detail.value_or(*headline)));
    } else {
        driverText_->clear();
        driver_->setToolTip(QString());
    }
    // The whole row carries the help text.
    if (auto* rowLabel = status_->labelForField(driver_)) rowLabel->setToolTip(driver_->toolTip());

    const auto uri = printer.string("device-uri");
    deviceURI_->setFullText(uri ? text(*uri) : QStringLiteral("—"));
    const auto makeAndModel = printer.string("printer-make-and-model");
    model_->setFullText(makeAndModel ? text(*makeAndModel) : QStringLiteral("—"));
    if (ppdPath) {
        ppd_->setFont(captionFont(monospaced()));
        ppd_->setFullText(*ppdPath);
    } else {
        ppd_->setFont(captionFont(font()));
        ppd_->setFullText(QStringLiteral("No PPD (driverless or raw)"));
    }
    location_->setFullText(shownOrDash(printer.string("printer-location")));
    description_->setFullText(shownOrDash(printer.string("printer-info")));
    baseHeight_ = heightFor(driverFilters);
    fitHeight();
}

// --- The pane ------------------------------------------------------------------

PrinterDetailView::PrinterDetailView(std::shared_ptr<PrinterDetailModel> model, std::shared_ptr<OptionsModel> options,
    PrinterStore* store, DetailTab tab, QWidget* parent)
    : PrinterDetailView(std::move(model), std::move(options), store, tab, parent, InSteps {})
{
    while (!buildStep()) { }
}

PrinterDetailView::PrinterDetailView(std::shared_ptr<PrinterDetailModel> model, std::shared_ptr<OptionsModel> options,
    PrinterStore* store, DetailTab tab, QWidget* parent, InSteps)
    : QWidget(parent)
    , model_(std::move(model))
    , options_(std::move(options))
    , store_(store)
    , tab_(DetailTab::jobs)
    , wantedTab_(tab)
{
    setObjectName(QStringLiteral("printerDetail"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // Every change the window announces reloads the queue; overlapping loads
    // are the model's business.
    if (store_) {
        connect(store_, &PrinterStore::revisionChanged, this, [weak = std::weak_ptr(model_)] {
            if (auto m = weak.lock()) m->load();
        });
    }
}

PrinterDetailView* PrinterDetailView::inSteps(std::shared_ptr<PrinterDetailModel> model,
    std::shared_ptr<OptionsModel> options, PrinterStore* store, DetailTab tab, QWidget* parent)
{
    return new PrinterDetailView(std::move(model), std::move(options), store, tab, parent, InSteps {});
}

bool PrinterDetailView::buildStep()
{
    switch (built_) {
    case Built::frame:
        header_ = new PrinterHeaderView(this);
        layout_->addWidget(header_);
        failure_ = new UnavailableView(QStringLiteral("exclamationmark.triangle"), QString(), QString(), this);
        failure_->setObjectName(QStringLiteral("detail.loadFailure"));
        failure_->setMaximumHeight(220);
        layout_->addWidget(failure_);
        divider_ = Divider::horizontal(this);
        layout_->addWidget(divider_);
        built_ = Built::header;
        break;
    case Built::header:
        // Polishing runs the style over every widget: done now, it is not
        // part of the turn that shows the pane.
        header_->ensurePolished();
        header_->prepareFonts();
        failure_->ensurePolished();
        built_ = Built::headerPolished;
        break;
    case Built::headerPolished:
        jobs_ = new JobsView(model_, store_, this);
        addTabPart(jobs_);
        built_ = Built::jobs;
        break;
    case Built::jobs:
        jobs_->ensurePolished();
        built_ = Built::jobsPolished;
        break;
    case Built::jobsPolished: {
        PrinterDetailModel* m = model_.get();
        connect(m, &PrinterDetailModel::printerChanged, this, &PrinterDetailView::refreshHeader);
        connect(m, &PrinterDetailModel::driverFiltersChanged, this, &PrinterDetailView::refreshHeader);
        connect(m, &PrinterDetailModel::loadErrorChanged, this, &PrinterDetailView::refreshHeader);
        refreshHeader();
        built_ = Built::all;
        setTab(wantedTab_);
        break;
    }
    case Built::all:
        break;
    }
    return isBuilt();
}

PrinterDetailView::~PrinterDetailView() = default;

namespace {

// A layout item that gives its widget the height the pane has left, never
// one computed from its width: what the tab part would like for its overlays
// at a narrow width must not push the header's rows under it.
class TabPartItem : public QWidgetItem {
public:
    using QWidgetItem::QWidgetItem;
    bool hasHeightForWidth() const override { return false; }
};

} // namespace

void PrinterDetailView::addTabPart(QWidget* part)
{
    layout_->addItem(new TabPartItem(part));
    layout_->setStretch(layout_->count() - 1, 1);
}

void PrinterDetailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!loaded_ && !event->spontaneous()) {
        loaded_ = true;
        model_->load();
    }
}

void PrinterDetailView::setTab(DetailTab tab)
{
    if (!isBuilt()) {
        wantedTab_ = tab;
        return;
    }
    const bool changed = tab != tab_ || (tab == DetailTab::options && !optionsView_);
    tab_ = tab;
    if (!changed) return;
    if (tab == DetailTab::options) {
        jobs_->hide();
        if (options_) {
            // A fresh editor each time: it loads its queue when it comes on
            // screen.
            optionsView_ = new OptionsView(options_, this);
            optionsView_->setObjectName(QStringLiteral("optionsView"));
            addTabPart(optionsView_);
            optionsView_->show();
        }
    } else {
        if (optionsView_) {
            optionsView_->hide();
            optionsView_->deleteLater();
            optionsView_ = nullptr;
        }
        jobs_->show();
    }
}

void PrinterDetailView::refreshHeader()
{
    if (const auto& printer = model_->printer()) {
        header_->setContent(*printer, model_->ppdPath(), model_->driverFilters());
        header_->show();
        failure_->hide();
        divider_->show();
    } else if (const auto& error = model_->loadError()) {
        failure_->setContent(QStringLiteral("exclamationmark.triangle"),
            QStringLiteral("Can’t Load ") + Texts::shown(model_->queue()), *error);
        header_->hide();
        failure_->show();
        divider_->show();
    } else {
        header_->hide();
        failure_->hide();
        divider_->hide();
    }
}
