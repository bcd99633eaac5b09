#include "TarnelApp/Window/Toolbar.h"

#include "TarnelApp/Widgets/Symbols.h"

#include <QAction>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

using DudiVed::PrinterAction;

namespace {

QWidget* spacer(QWidget* parent)
{
    auto* widget = new QWidget(parent);
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return widget;
}

QAction* makeAction(
    QObject* parent, const QString& objectName, const QString& title, const QString& symbol, const QString& help)
{
    auto* action = new QAction(title, parent);
    action->setObjectName(objectName);
    Symbols::apply(action, symbol);
    action->setToolTip(help);
    return action;
}

} // namespace

WindowToolbar::WindowToolbar(PrinterStore& store, ToolbarActions actions, QWidget* parent)
    : QToolBar(QStringLiteral("Toolbar"), parent)
    , store_(store)
    , actions_(std::move(actions))
    , commands_(new QueueCommands(store, {}, QStringLiteral("toolbar."), this))
{
    setObjectName(QStringLiteral("toolbar"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(16, 16));
    setContextMenuPolicy(Qt::PreventContextMenu);

    // The Jobs / Options switch, centred.
    picker_ = new QWidget(this);
    picker_->setObjectName(QStringLiteral("tabPicker"));
    picker_->setAccessibleName(QStringLiteral("View"));
    picker_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* segments = new QHBoxLayout(picker_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    tabs_ = new QButtonGroup(picker_);
    tabs_->setExclusive(true);
    for (const DetailTab tab : allDetailTabs) {
        auto* button = new QToolButton(picker_);
        button->setObjectName(QStringLiteral("tab.") + rawValue(tab));
        button->setText(label(tab));
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setMinimumWidth(76);
        tabs_->addButton(button, static_cast<int>(tab));
        segments->addWidget(button);
    }
    connect(tabs_, &QButtonGroup::idClicked, this, [this](int id) {
        if (actions_.chooseTab) actions_.chooseTab(static_cast<DetailTab>(id));
    });

    leading_ = new QWidget(this);
    leading_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    addWidget(leading_);
    pickerAction_ = addWidget(picker_);
    pickerAction_->setObjectName(QStringLiteral("toolbar.tabPicker"));
    addWidget(spacer(this));

    quickMenu_ = new QMenu(this);
    quickMenu_->setObjectName(QStringLiteral("toolbar.quickActionsMenu"));
    quickMenu_->setToolTipsVisible(true);
    connect(quickMenu_, &QMenu::aboutToShow, this, &WindowToolbar::fillQuickActions);
    quickButton_ = new QToolButton(this);
    quickButton_->setObjectName(QStringLiteral("toolbar.quickActions"));
    quickButton_->setText(QStringLiteral("Quick Actions"));
    quickButton_->setToolTip(QStringLiteral("Quick Actions for the selected printer"));
    Symbols::apply(quickButton_, QStringLiteral("bolt"));
    quickButton_->setMenu(quickMenu_);
    quickButton_->setPopupMode(QToolButton::InstantPopup);
    quickButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addWidget(quickButton_);

    addAction(commands_->pauseResume());
    addAction(commands_->acceptReject());

    addPrinter_ = makeAction(this, QStringLiteral("toolbar.addPrinter"), QStringLiteral("Add Printer"),
        QStringLiteral("plus"), QStringLiteral("Add a printer (lpadmin -p … -E)"));
    connect(addPrinter_, &QAction::triggered, this, [this] {
        if (actions_.addPrinter) actions_.addPrinter();
    });
    addAction(addPrinter_);

    refresh_ = makeAction(this, QStringLiteral("refresh"), QStringLiteral("Refresh"), QStringLiteral("arrow.clockwise"),
        QStringLiteral("Refresh printers and jobs"));
    refresh_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    refresh_->setShortcutContext(Qt::WindowShortcut);
    connect(refresh_, &QAction::triggered, this, [this] {
        if (actions_.refresh) actions_.refresh();
    });
    addAction(refresh_);

    showCase(commands_->pauseResume(), commands_->pauseResumeCase());
    showCase(commands_->acceptReject(), commands_->acceptRejectCase());
    fixQueueButtonWidths();

    reflect(std::nullopt, DetailTab::jobs, false);
}

void WindowToolbar::showCase(QAction* action, PrinterAction shown)
{
    QueueCommands::show(action, shown);
    action->setToolTip(helpText(shown));
}

QString WindowToolbar::helpText(PrinterAction action)
{
    switch (action) {
    case PrinterAction::resume:
        return QStringLiteral("Resume printing (cupsenable)");
    case PrinterAction::pause:
        return QStringLiteral("Pause printing (cupsdisable)");
    case PrinterAction::reject:
        return QStringLiteral("Stop accepting new jobs (cupsreject)");
    case PrinterAction::accept:
        return QStringLiteral("Accept new jobs (cupsaccept)");
    case PrinterAction::cancelAllJobs:
        break;
    }
    return QString();
}

void WindowToolbar::fixQueueButtonWidths()
{
    // Each queue button is as wide as the wider of its two titles, so that
    // neither it nor the buttons beside it move when the queue's state
    // changes.
    const struct {
        QAction* action;
        PrinterAction shown;
        PrinterAction cases[2];
    } buttons[] = {
        { commands_->pauseResume(), commands_->pauseResumeCase(), { PrinterAction::pause, PrinterAction::resume } },
        { commands_->acceptReject(), commands_->acceptRejectCase(), { PrinterAction::accept, PrinterAction::reject } },
    };
    for (const auto& button : buttons) {
        QWidget* widget = widgetForAction(button.action);
        if (!widget) continue;
        widget->setMinimumWidth(0);
        widget->setMaximumWidth(QWIDGETSIZE_MAX);
        int widest = 0;
        for (const PrinterAction action : button.cases) {
            showCase(button.action, action);
            widest = std::max(widest, widget->sizeHint().width());
        }
        showCase(button.action, button.shown);
        widget->setFixedWidth(widest);
    }
}

void WindowToolbar::changeEvent(QEvent* event)
{
    QToolBar::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        fixQueueButtonWidths();
        centrePicker();
    }
}

void WindowToolbar::resizeEvent(QResizeEvent* event)
{
    QToolBar::resizeEvent(event);
    centrePicker();
}

void WindowToolbar::centrePicker()
{
    int trailing = 0;
    for (QAction* action : actions()) {
        if (action == pickerAction_ || !action->isVisible()) continue;
        QWidget* widget = widgetForAction(action);
        if (!widget || widget == leading_ || widget->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding)
            continue;
        trailing += std::max(widget->sizeHint().width(), widget->minimumWidth()) + layout()->spacing();
    }
    const int pickerWidth = picker_->sizeHint().width();
    const int margins = contentsMargins().left() + layout()->contentsMargins().left();
    const int centred = (width() - pickerWidth) / 2 - margins;
    const int room = width() - 2 * margins - pickerWidth - trailing - 16;
    leading_->setFixedWidth(std::max(0, std::min(centred, room)));
}

QToolButton* WindowToolbar::tabButton(DetailTab tab) const
{
    return qobject_cast<QToolButton*>(tabs_->button(static_cast<int>(tab)));
}

void WindowToolbar::reflect(const std::optional<PrinterSummary>& selected, DetailTab tab, bool refreshing)
{
    if (auto* button = tabButton(tab); button && !button->isChecked()) button->setChecked(true);
    // The store announces every loaded driver; the buttons change only with
    // the selected queue and whether a refresh runs, the quick-action menu
    // with the drivers as well.
    const bool same = reflected_ && selected_ == selected && refresh_->isEnabled() == !refreshing;
    reflected_ = true;
    if (!same) reflectButtons(selected, refreshing);
    if (!quickMenu_->isVisible()) fillQuickActions();
}

void WindowToolbar::reflectButtons(const std::optional<PrinterSummary>& selected, bool refreshing)
{
    selected_ = selected;
    pickerAction_->setVisible(selected.has_value());

    // The queue buttons keep their places: without a listed queue they stay,
    // disabled, with the titles they last had.
    commands_->aim(selected);
    showCase(commands_->pauseResume(), commands_->pauseResumeCase());
    showCase(commands_->acceptReject(), commands_->acceptRejectCase());
    refresh_->setEnabled(!refreshing);
    centrePicker();
}

void WindowToolbar::fillQuickActions()
{
    QuickMenuContent wanted;
    if (selected_) {
        wanted.queue = selected_->name;
        wanted.entries = QuickActionItems::entries(store_, selected_->name);
    }
    if (quickContent_ == wanted) return;
    quickContent_ = wanted;
    quickMenu_->clear();
    if (!wanted.queue) {
        auto* hint = quickMenu_->addAction(QStringLiteral("Select a printer first"));
        hint->setObjectName(QStringLiteral("quick.none"));
        hint->setEnabled(false);
        return;
    }
    const QString queue = *wanted.queue;
    QuickActionItems::fill(quickMenu_, wanted.entries, [this, queue](const DudiVed::QuickAction& action) {
        if (actions_.quick) actions_.quick(action, queue);
    });
}
