#include "TarnelApp/Detail/PrinterDetailView.h"

#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/OptionsEditor/OptionsView.h"
#include "TarnelApp/Widgets/Divider.h"
#include "TarnelApp/Widgets/LayoutItems.h"
#include "TarnelApp/Widgets/UnavailableView.h"

#include <QFrame>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace DudiVed;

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
    case Built::frame: {
        headerPart_ = new QWidget(this);
        headerPart_->setObjectName(QStringLiteral("detail.headerPart"));
        auto* part = LayoutItems::edgeToEdge(new QVBoxLayout(headerPart_));
        header_ = new PrinterHeaderView(headerPart_);
        part->addWidget(header_);
        failure_ = new UnavailableView(QStringLiteral("exclamationmark.triangle"), QString(), QString(), headerPart_);
        failure_->setObjectName(QStringLiteral("detail.loadFailure"));
        failure_->setMaximumHeight(220);
        part->addWidget(failure_);
        divider_ = Divider::horizontal(headerPart_);
        part->addWidget(divider_);
        layout_->addWidget(headerPart_);
        built_ = Built::header;
        break;
    }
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
            // screen. The header scrolls with its rows, in its one scroll
            // area: on a small screen the rows take the whole pane.
            optionsView_ = new OptionsView(options_, this);
            optionsView_->setObjectName(QStringLiteral("optionsView"));
            optionsView_->setLeading(headerPart_);
            addTabPart(optionsView_);
            optionsView_->show();
        }
    } else {
        if (optionsView_) {
            // The header comes back above the jobs before the editor goes.
            if (QWidget* part = optionsView_->takeLeading()) {
                part->setParent(this);
                layout_->insertWidget(0, part);
                part->show();
            }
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
