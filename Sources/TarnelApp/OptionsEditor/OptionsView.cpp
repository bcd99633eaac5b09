#include "TarnelApp/OptionsEditor/OptionsView.h"

#include "DudiVed/Options/OptionEncoding.h"
#include "TarnelApp/Core/StatusLine.h"
#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/OptionsEditor/OptionLabels.h"
#include "TarnelApp/Widgets/Divider.h"
#include "TarnelApp/Widgets/FocusRing.h"
#include "TarnelApp/Widgets/Fonts.h"
#include "TarnelApp/Widgets/LayoutItems.h"
#include "TarnelApp/Widgets/LineClampedLabel.h"
#include "TarnelApp/Widgets/MessageBoxes.h"
#include "TarnelApp/Widgets/SectionBox.h"
#include "TarnelApp/Widgets/Symbols.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace DudiVed;
using namespace OptionLabels;

namespace {

using Fonts::monospaced;
using Texts::fromUtf8;

// Keeps the model alive until its apply ends, whatever happens to the view.
QCoro::Task<> runApply(std::shared_ptr<OptionsModel> model)
{
    auto task = model->apply();
    co_await task;
}

} // namespace

namespace {

// The least height of the view below the action bar: a section header and a
// few rows, or the header the view scrolls with.
constexpr int minimumFormHeight = 160;

// An item whose height is the one its widget asks for, not less: the header
// the view scrolls with keeps its height however tall the form below it.
class FullHeightItem : public QWidgetItem {
public:
    using QWidgetItem::QWidgetItem;
    QSize minimumSize() const override
    {
        return { QWidgetItem::minimumSize().width(), QWidgetItem::sizeHint().height() };
    }
};

} // namespace

OptionsView::OptionsView(std::shared_ptr<OptionsModel> model, QWidget* parent)
    : QWidget(parent)
    , model_(std::move(model))
{
    setObjectName(QStringLiteral("optionsView"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // One scroll area for everything: what the pane puts above the bar (its
    // header), the bar's place, and the content. The bar itself lies over the
    // area at its place, and stays at the top once that place has scrolled
    // away: the rows pass under it.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("options.scroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Up and down only: every part takes the view's width.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    root->addWidget(scroll_, 1);
    auto* scrolled = new QWidget(scroll_);
    scrolled->setObjectName(QStringLiteral("options.scrolled"));
    auto* column = LayoutItems::edgeToEdge(new QVBoxLayout(scrolled));
    leading_ = LayoutItems::edgeToEdge(new QVBoxLayout);
    column->addLayout(leading_);
    barPlace_ = new QWidget(scrolled);
    barPlace_->setObjectName(QStringLiteral("options.barPlace"));
    column->addWidget(barPlace_);

    // Content: the unavailable placeholder, the form, or the progress indicator.
    content_ = new QStackedWidget(scrolled);
    column->addWidget(content_, 1);
    content_->addWidget(buildUnavailable());
    content_->addWidget(buildForm());
    content_->addWidget(buildLoading());
    scroll_->setWidget(scrolled);

    bar_ = buildActionBar();
    followBarHeight();
    for (QObject* watched : { static_cast<QObject*>(barPlace_), static_cast<QObject*>(scroll_->viewport()),
             static_cast<QObject*>(bar_), static_cast<QObject*>(scrolled) })
        watched->installEventFilter(this);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &OptionsView::placeBar);

    OptionsModel* m = model_.get();
    connect(m, &OptionsModel::sectionsChanged, this, [this] {
        sections_->resetSections();
        sections_->setVisible(!model_->sections().empty());
        refresh();
    });
    connect(sections_, &OptionsForm::rowsChanged, this, &OptionsView::orderTabs);
    connect(m, &OptionsModel::customPairsChanged, this, [this] {
        rebuildPairs();
        refresh();
    });
    for (auto signal : { &OptionsModel::stateChanged, &OptionsModel::loadErrorChanged, &OptionsModel::isApplyingChanged,
             &OptionsModel::pendingChanged, &OptionsModel::fieldTextChanged, &OptionsModel::rowStatusChanged }) {
        connect(m, signal, this, &OptionsView::refresh);
    }
    connect(m, &OptionsModel::customEntryChanged, this, &OptionsView::refreshEntry);
    connect(m, &OptionsModel::customEntryErrorChanged, this, &OptionsView::refreshEntry);
    connect(m, &OptionsModel::failureChanged, this, &OptionsView::showFailure);

    sections_->resetSections();
    sections_->setVisible(!model_->sections().empty());
    rebuildPairs();
    refresh();
}

// The action bar: the scope, the count of changes, the progress of an apply,
// and the Revert and Apply… buttons, over a divider.
QWidget* OptionsView::buildActionBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("options.actionBar"));
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Window);
    auto* barColumn = LayoutItems::edgeToEdge(new QVBoxLayout(bar));
    auto* barRow = new QHBoxLayout;
    barColumn->addLayout(barRow);
    barColumn->addWidget(Divider::horizontal(bar));
    barRow->setContentsMargins(16, 10, 16, 10);
    barRow->setSpacing(12);
    // On a narrow bar the scope ends in "…", the whole of it its tooltip.
    auto* scope = new LineClampedLabel(1, bar);
    scope->setFullText(OptionsModel::scopeDescription());
    setTone(scope, Tone::secondary);
    scope->setObjectName(QStringLiteral("options.scope"));
    barRow->addWidget(scope, 1);
    changeCount_ = label(QString(), bar, Tone::secondary);
    changeCount_->setObjectName(QStringLiteral("options.changeCount"));
    barRow->addWidget(changeCount_);
    applying_ = new Spinner(14, bar);
    applying_->setObjectName(QStringLiteral("options.applying"));
    barRow->addWidget(applying_);
    revert_ = new QPushButton(QStringLiteral("Revert"), bar);
    revert_->setObjectName(QStringLiteral("options.revert"));
    connect(revert_, &QPushButton::clicked, this, [this] { model_->revert(); });
    barRow->addWidget(revert_);
    apply_ = new QPushButton(QStringLiteral("Apply…"), bar);
    apply_->setObjectName(QStringLiteral("options.apply"));
    apply_->setDefault(true);
    connect(apply_, &QPushButton::clicked, this, &OptionsView::openApplySheet);
    barRow->addWidget(apply_);
    return bar;
}

// What shows when the options cannot be loaded.
QWidget* OptionsView::buildUnavailable()
{
    unavailable_ = new QWidget(content_);
    unavailable_->setObjectName(QStringLiteral("options.unavailable"));
    auto* column = new QVBoxLayout(unavailable_);
    column->addStretch(1);
    auto* icon = new QLabel(unavailable_);
    Symbols::apply(icon, QStringLiteral("exclamationmark.triangle"));
    icon->setPixmap(Symbols::icon(QStringLiteral("exclamationmark.triangle")).pixmap(40, 40));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* heading = label(QStringLiteral("Can’t Load Options"), unavailable_);
    heading->setObjectName(QStringLiteral("options.unavailable.title"));
    heading->setFont(Fonts::sheetTitle(font()));
    column->addWidget(heading, 0, Qt::AlignHCenter);
    unavailableText_ = label(QString(), unavailable_, Tone::secondary);
    unavailableText_->setObjectName(QStringLiteral("options.unavailable.description"));
    unavailableText_->setWordWrap(true);
    unavailableText_->setAlignment(Qt::AlignHCenter);
    makeSelectable(unavailableText_);
    column->addWidget(unavailableText_);
    column->addStretch(1);
    return unavailable_;
}

// The form: a section per option group, then the "Advanced" section.
QWidget* OptionsView::buildForm()
{
    form_ = new QWidget(content_);
    form_->setObjectName(QStringLiteral("options.form"));
    auto* formColumn = new QVBoxLayout(form_);
    formColumn->setContentsMargins(20, 16, 20, 30);
    formColumn->setSpacing(18);
    // The sections make their rows as they come into view.
    sections_ = new OptionsForm(model_.get(), scroll_, form_);
    formColumn->addWidget(sections_);

    formColumn->addWidget(buildAdvancedSection(form_));
    formColumn->addStretch(1);
    return form_;
}

// The "Advanced" section: manual pairs, then the manual entry row.
QWidget* OptionsView::buildAdvancedSection(QWidget* formContent)
{
    auto* advanced = new QWidget(formContent);
    advanced->setObjectName(QStringLiteral("options.section.Advanced"));
    auto* column = new QVBoxLayout(advanced);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(sectionHeader(QStringLiteral("Advanced"), advanced));
    auto* box = new SectionBox(advanced);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->setSpacing(0);
    pairsLayout_ = new QVBoxLayout;
    pairsLayout_->setContentsMargins(0, 0, 0, 0);
    pairsLayout_->setSpacing(0);
    boxColumn->addLayout(pairsLayout_);

    entryRow_ = new QWidget(box);
    QWidget* entryRow = entryRow_;
    entryRow->setObjectName(QStringLiteral("options.entryRow"));
    entryLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, entryRow);
    auto* entryLayout = entryLayout_;
    entryLayout->setContentsMargins(12, 6, 12, 6);
    entryLayout->setSpacing(12);
    auto* labels = new QVBoxLayout;
    entryLabels_ = labels;
    labels->setSpacing(1);
    labels->addWidget(label(QStringLiteral("Add option manually"), entryRow));
    customEntryHint_ = label(QString(), entryRow, Tone::secondary);
    customEntryHint_->setObjectName(QStringLiteral("options.customEntryHint"));
    customEntryHint_->setWordWrap(true);
    labels->addWidget(customEntryHint_);
    entryLayout->addLayout(labels, 1);
    customEntry_ = new QLineEdit(entryRow);
    customEntry_->setObjectName(QStringLiteral("options.customEntry"));
    customEntry_->setAccessibleName(QStringLiteral("Add option manually"));
    customEntry_->setPlaceholderText(QStringLiteral("keyword=value"));
    customEntry_->setFont(monospaced());
    customEntry_->setMinimumWidth(260);
    connect(
        customEntry_, &QLineEdit::textEdited, this, [this](const QString& typed) { model_->setCustomEntry(typed); });
    connect(customEntry_, &QLineEdit::returnPressed, this, [this] { model_->addCustomEntry(); });
    auto* controls = new QHBoxLayout;
    entryControls_ = controls;
    controls->setSpacing(6);
    controls->addWidget(customEntry_, 1, Qt::AlignVCenter);
    customAdd_ = new QPushButton(QStringLiteral("Add"), entryRow);
    customAdd_->setObjectName(QStringLiteral("options.customAdd"));
    connect(customAdd_, &QPushButton::clicked, this, [this] { model_->addCustomEntry(); });
    controls->addWidget(customAdd_, 0, Qt::AlignVCenter);
    entryLayout->addLayout(controls);
    // On a narrow pane the field and its button go under the labels: the
    // row is never wider than the field and the button.
    entryRow->setMinimumWidth(entryLayout->contentsMargins().left() + controls->minimumSize().width()
        + entryLayout->contentsMargins().right());
    entryRow->installEventFilter(this);
    boxColumn->addWidget(entryRow);
    column->addWidget(box);
    return advanced;
}

// The spinner while the options load.
QWidget* OptionsView::buildLoading()
{
    loading_ = new QWidget(content_);
    loading_->setObjectName(QStringLiteral("options.loading"));
    auto* column = new QVBoxLayout(loading_);
    column->addStretch(1);
    column->addWidget(new Spinner(24, loading_), 0, Qt::AlignCenter);
    column->addStretch(1);
    return loading_;
}

OptionsView::~OptionsView() = default;

void OptionsView::setLeading(QWidget* widget)
{
    if (leadingWidget_ == widget) return;
    if (leadingWidget_) takeLeading();
    leadingWidget_ = widget;
    if (!widget) return;
    widget->setParent(scroll_->widget());
    leading_->addItem(new FullHeightItem(widget));
    widget->show();
    placeBar();
}

QWidget* OptionsView::takeLeading()
{
    QWidget* widget = leadingWidget_;
    leadingWidget_ = nullptr;
    if (!widget) return nullptr;
    // The item goes; the widget is handed back.
    const std::unique_ptr<QLayoutItem> item(leading_->takeAt(leading_->indexOf(widget)));
    widget->hide();
    widget->setParent(nullptr);
    return widget;
}

QSize OptionsView::minimumSizeHint() const
{
    // As wide as the widest row and the bar need beside the scroll bar, so
    // that nothing is cut at the right; as tall as the bar and a few rows.
    const int barExtent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
    const int width = std::max(scroll_->widget()->minimumSizeHint().width(), bar_->minimumSizeHint().width());
    return { width + barExtent, bar_->sizeHint().height() + minimumFormHeight };
}

bool OptionsView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest:
        if (watched == bar_) followBarHeight();
        if (watched == scroll_->widget()) updateGeometry();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (watched == barPlace_ || watched == scroll_->viewport()) placeBar();
        if (watched == entryRow_ && event->type() == QEvent::Resize) fitEntryRow();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void OptionsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBar();
}

void OptionsView::fitEntryRow()
{
    // Side by side while the labels keep the width of their first line.
    const QMargins margins = entryLayout_->contentsMargins();
    const int sideBySide = margins.left() + entryLabels_->sizeHint().width() + entryLayout_->spacing()
        + entryControls_->minimumSize().width() + margins.right();
    const auto direction = entryRow_->width() >= sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (entryLayout_->direction() != direction) entryLayout_->setDirection(direction);
}

void OptionsView::followBarHeight()
{
    const int height = bar_->sizeHint().height();
    barPlace_->setFixedHeight(height);
    sections_->setCoveredTop(height);
}

void OptionsView::placeBar()
{
    // At the bar's place while that is in view, else at the view's top or
    // bottom edge, whichever that place lies beyond: the bar is always in
    // reach.
    const QWidget* viewport = scroll_->viewport();
    const int lowest = std::max(0, viewport->height() - barPlace_->height());
    const int top = std::clamp(barPlace_->y() - scroll_->verticalScrollBar()->value(), 0, lowest);
    const QPoint at = viewport->mapTo(this, QPoint(0, top));
    const QRect place(at, QSize(viewport->width(), barPlace_->height()));
    if (bar_->geometry() != place) bar_->setGeometry(place);
    bar_->raise();
}

QString OptionsView::changeCountText(int count) { return StatusLine::counted(count, QStringLiteral("unsaved change")); }

void OptionsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each time the view comes on screen it loads its queue again; the model
    // keeps the rows on screen until the new state arrives.
    if (!event->spontaneous()) model_->load();
    if (!alert_ && model_->failure()) showFailure();
}

void OptionsView::refresh()
{
    const bool applying = model_->isApplying();
    const bool changed = model_->hasChanges();
    applying_->setVisible(applying);
    changeCount_->setVisible(!applying && changed);
    changeCount_->setText(changed ? changeCountText(model_->changeCount()) : QString());
    revert_->setEnabled(changed && !applying);
    apply_->setEnabled(changed && !model_->hasErrors() && !applying);

    if (!model_->state() && model_->loadError()) {
        unavailableText_->setText(*model_->loadError());
        content_->setCurrentWidget(unavailable_);
    } else if (model_->state()) {
        content_->setCurrentWidget(form_);
    } else {
        content_->setCurrentWidget(loading_);
    }

    sections_->refreshRows();
    for (QToolButton* remove : removeButtons_)
        remove->setEnabled(!applying);
    refreshEntry();
}

void OptionsView::rebuildPairs()
{
    LayoutItems::dropAll(pairsLayout_);
    removeButtons_.clear();
    QWidget* box = pairsLayout_->parentWidget();
    for (const auto& pair : model_->customPairs()) {
        auto* row = new QWidget(box);
        row->setObjectName(QStringLiteral("options.customRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 6, 12, 6);
        layout->setSpacing(12);
        auto* labels = new QVBoxLayout;
        labels->setSpacing(1);
        // A pair for a passcode or password row is masked like the row.
        const std::string key = pair.key.toStdString();
        const QString shownValue
            = model_->isSecretKey(key) ? fromUtf8(OptionEncoding::masked(pair.value.toStdString())) : pair.value;
        auto* entry = label(pair.key + QLatin1Char('=') + shownValue, row);
        entry->setObjectName(QStringLiteral("options.custom.") + pair.key);
        entry->setFont(monospaced());
        makeSelectable(entry);
        labels->addWidget(entry);
        auto* second = label(QString(), row);
        second->setObjectName(QStringLiteral("detail"));
        second->setWordWrap(true);
        if (pair.status && pair.status->isFailed()) {
            setDetail(second, pair.status->text, Tone::red);
        } else if (pair.status && pair.status->isApplied() && pair.status->text) {
            setDetail(second, pair.status->text, Tone::secondary);
        } else {
            setDetail(second, std::nullopt, Tone::secondary);
        }
        labels->addWidget(second);
        layout->addLayout(labels, 1);

        // The value column: the indicator and the Remove button, 8 apart.
        auto* values = new QHBoxLayout;
        values->setSpacing(8);
        auto* indicator = new StatusIndicator(row);
        indicator->setObjectName(QStringLiteral("status"));
        indicator->setStatus(pair.status, !pair.status);
        values->addWidget(indicator, 0, Qt::AlignVCenter);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("options.customRemove"));
        remove->setAutoRaise(true);
        remove->setToolTip(QStringLiteral("Remove"));
        remove->setAccessibleName(QStringLiteral("Remove"));
        Symbols::apply(remove, QStringLiteral("minus.circle"));
        FocusRing::follow(remove);
        remove->setEnabled(!model_->isApplying());
        const OptionsModel::CustomPair copy = pair;
        connect(remove, &QToolButton::clicked, this, [this, copy] { model_->removeCustomPair(copy); });
        values->addWidget(remove, 0, Qt::AlignVCenter);
        removeButtons_.push_back(remove);
        layout->addLayout(values);

        pairsLayout_->addWidget(row);
        pairsLayout_->addWidget(Divider::horizontal(box));
    }
    orderTabs();
}

void OptionsView::orderTabs()
{
    // The rows are made after the manual entry row, and again as they come
    // into view: left alone, Tab would reach the entry row first.
    QWidget* previous = sections_->chainTabs(apply_);
    std::vector<QWidget*> chain(removeButtons_.begin(), removeButtons_.end());
    chain.push_back(customEntry_);
    chain.push_back(customAdd_);
    for (QWidget* widget : chain) {
        QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

bool OptionsView::focusNextPrevChild(bool next)
{
    // Tab between rows reaches rows not made yet; from the action bar it
    // goes to the first row, and back from the manual pairs to the last,
    // wherever the form is scrolled.
    QWidget* focus = QApplication::focusWidget();
    QWidget* target = nullptr;
    if (focus && content_->currentWidget() == form_) {
        if (sections_->isAncestorOf(focus)) {
            target = sections_->tabTarget(focus, next);
        } else if (next && (focus == apply_ || (focus == revert_ && !apply_->isEnabled()))) {
            target = sections_->edgeStop(true);
        } else if (!next && form_->isAncestorOf(focus)) {
            const auto first = std::find_if(
                removeButtons_.begin(), removeButtons_.end(), [](QToolButton* remove) { return remove->isEnabled(); });
            QWidget* firstBelow = first == removeButtons_.end() ? static_cast<QWidget*>(customEntry_) : *first;
            if (focus == firstBelow) target = sections_->edgeStop(false);
        }
    }
    if (!target) return QWidget::focusNextPrevChild(next);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Clear of the bar over the top.
    scroll_->ensureWidgetVisible(target, 0, bar_->height());
    return true;
}

OptionRowView* OptionsView::revealRow(const std::string& key)
{
    const auto index = sections_->indexOf(key);
    return index ? sections_->reveal(*index) : nullptr;
}

void OptionsView::refreshEntry()
{
    if (customEntry_->text() != model_->customEntry()) customEntry_->setText(model_->customEntry());
    if (const auto& error = model_->customEntryError()) {
        customEntryHint_->setText(*error);
        setTone(customEntryHint_, Tone::red);
    } else {
        customEntryHint_->setText(QStringLiteral("Any lpadmin -o pair, e.g. RIUserCode=Custom.9173"));
        setTone(customEntryHint_, Tone::secondary);
    }
    customAdd_->setEnabled(!model_->customEntry().isEmpty() && !model_->isApplying());
}

void OptionsView::keyPressEvent(QKeyEvent* event)
{
    // Return answers "Apply…" when no control in the view took it: a picker's
    // open list keeps its Return to choose an entry, and the manual entry
    // field adds its entry instead.
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!returnKey || event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A Return meant for an open list never opens the sheet.
    if (!customEntry_->hasFocus() && !QApplication::activePopupWidget() && apply_->isEnabled()) openApplySheet();
    event->accept();
}

void OptionsView::openApplySheet()
{
    if (applySheet_) return;
    applySheet_ = new ApplyOptionsSheet(
        model_, [this] { confirmApply(); }, this);
    // However the sheet closes, it no longer counts as open.
    connect(applySheet_, &QDialog::finished, this, [this, sheet = applySheet_.data()] {
        if (applySheet_ == sheet) applySheet_ = nullptr;
        sheet->deleteLater();
    });
    applySheet_->open();
}

void OptionsView::confirmApply()
{
    // The sheet closes first; the apply then runs on, holding the model,
    // even when the view goes away meanwhile.
    if (applySheet_) {
        applySheet_->accept();
        applySheet_ = nullptr;
    }
    runApply(model_);
}

void OptionsView::showFailure()
{
    if (alert_) {
        alert_->disconnect(this);
        alert_->close();
        alert_->deleteLater();
        alert_ = nullptr;
    }
    const auto& failure = model_->failure();
    if (!failure) return;
    alert_ = MessageBoxes::openFailure(this, *failure, QStringLiteral("options.failureAlert"), [this] {
        alert_ = nullptr;
        model_->dismissFailure();
    });
}
