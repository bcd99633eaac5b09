#include "TarnelApp/Window/Toolbar.h"

#include "TarnelApp/Widgets/SegmentButton.h"
#include "TarnelApp/Widgets/Symbols.h"
#include "TarnelApp/Window/QueueCommands.h"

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

WindowToolbar::WindowToolbar(QueueCommands& commands, QWidget* parent)
    : QToolBar(QStringLiteral("Toolbar"), parent)
    , commands_(commands)
{
    setObjectName(QStringLiteral("toolbar"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(16, 16));
    setContextMenuPolicy(Qt::PreventContextMenu);

    buildTabPicker();
    addQuickActions();
    addQueueButtons();
    addWindowCommands();
    letTabReachEveryButton();
    fixQueueButtonWidths();
    reflect(false, DetailTab::jobs, false);
}

void WindowToolbar::buildTabPicker()
{
    // The Jobs / Options switch, centred: a spacer before it that
    // centrePicker sizes, one after it that takes the rest.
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
        auto* button = new SegmentButton(label(tab),
            tab == allDetailTabs.front() ? SegmentButton::Position::first : SegmentButton::Position::last, picker_);
        button->setObjectName(QStringLiteral("tab.") + rawValue(tab));
        button->setMinimumWidth(76);
        tabs_->addButton(button, static_cast<int>(tab));
        segments->addWidget(button);
    }
    connect(tabs_, &QButtonGroup::idClicked, this, [this](int id) { emit tabChosen(static_cast<DetailTab>(id)); });

    leading_ = new QWidget(this);
    leading_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    addWidget(leading_);
    pickerAction_ = addWidget(picker_);
    pickerAction_->setObjectName(QStringLiteral("toolbar.tabPicker"));
    addWidget(spacer(this));
}

void WindowToolbar::addQuickActions()
{
    quickButton_ = new QToolButton(this);
    quickButton_->setObjectName(QStringLiteral("toolbar.quickActions"));
    quickButton_->setText(QStringLiteral("Quick Actions"));
    quickButton_->setToolTip(QStringLiteral("Quick Actions for the selected printer"));
    Symbols::apply(quickButton_, QStringLiteral("bolt"));
    quickButton_->setMenu(commands_.quickActions());
    quickButton_->setPopupMode(QToolButton::InstantPopup);
    quickButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addWidget(quickButton_);
}

void WindowToolbar::addQueueButtons()
{
    addAction(commands_.pauseResume());
    addAction(commands_.acceptReject());
}

void WindowToolbar::addWindowCommands()
{
    addPrinter_ = makeAction(this, QStringLiteral("toolbar.addPrinter"), QStringLiteral("Add Printer"),
        QStringLiteral("plus"), QStringLiteral("Add a printer (lpadmin -p … -E)"));
    // The standard New shortcut (Ctrl+N) adds a printer.
    addPrinter_->setShortcuts(QKeySequence::New);
    addPrinter_->setShortcutContext(Qt::WindowShortcut);
    addAction(addPrinter_);

    refresh_ = makeAction(this, QStringLiteral("refresh"), QStringLiteral("Refresh"), QStringLiteral("arrow.clockwise"),
        QStringLiteral("Refresh printers and jobs"));
    // Ctrl+R, and F5 as most Linux desktops refresh.
    refresh_->setShortcuts({ QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5) });
    refresh_->setShortcutContext(Qt::WindowShortcut);
    addAction(refresh_);
}

void WindowToolbar::letTabReachEveryButton()
{
    // Tab reaches every button of the toolbar, as it does the rest of the
    // window (a toolbar's own buttons take no focus by default).
    for (QAction* action : actions())
        if (QWidget* button = widgetForAction(action); qobject_cast<QToolButton*>(button))
            button->setFocusPolicy(Qt::TabFocus);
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
        { commands_.pauseResume(), commands_.pauseResumeCase(), { PrinterAction::pause, PrinterAction::resume } },
        { commands_.acceptReject(), commands_.acceptRejectCase(), { PrinterAction::accept, PrinterAction::reject } },
    };
    for (const auto& button : buttons) {
        QWidget* widget = widgetForAction(button.action);
        if (!widget) continue;
        widget->setMinimumWidth(0);
        widget->setMaximumWidth(QWIDGETSIZE_MAX);
        int widest = 0;
        for (const PrinterAction action : button.cases) {
            QueueCommands::show(button.action, action);
            widest = std::max(widest, widget->sizeHint().width());
        }
        QueueCommands::show(button.action, button.shown);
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

void WindowToolbar::reflect(bool queueListed, DetailTab tab, bool refreshing)
{
    if (auto* button = tabButton(tab); button && !button->isChecked()) button->setChecked(true);
    // The store announces every loaded driver; the picker and Refresh change
    // only with the listed selected queue and whether a refresh runs.
    if (pickerAction_->isVisible() == queueListed && commands_.pauseResume()->isVisible() == queueListed
        && refresh_->isEnabled() == !refreshing)
        return;
    pickerAction_->setVisible(queueListed);
    // Pause or Resume and Accept or Reject Jobs act on the selected queue:
    // they show only while there is one.
    commands_.pauseResume()->setVisible(queueListed);
    commands_.acceptReject()->setVisible(queueListed);
    refresh_->setEnabled(!refreshing);
    centrePicker();
}
