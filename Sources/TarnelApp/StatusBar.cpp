/*
 * Builds the bottom status bar, a divider line over one row. ElidedLabel keeps the whole text and
 * shows it shortened in the middle whenever its width changes. StatusBar::setTexts colours the
 * action line red when it begins with "ERROR" and sets the summary beside it.
 */
#include "TarnelApp/StatusBar.h"
#include "TarnelApp/Colours.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QResizeEvent>
#include <QVBoxLayout>

ElidedLabel::ElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Ignored width lets the layout shrink the label below its text; elide() then shortens what is
    // shown.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text)
{
    // Unchanged text is skipped only once something is shown, so an empty text is always applied
    // again.
    if (text == full_ && !QLabel::text().isEmpty()) return;
    full_ = text;
    setToolTip(text);
    setAccessibleName(text);
    elide();
}

// Zero minimum width, so the bar never forces the window wider for a long message.
QSize ElidedLabel::minimumSizeHint() const { return { 0, QLabel::minimumSizeHint().height() }; }

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // Each resize shortens the full text again to fit the new width.
    elide();
}

void ElidedLabel::contextMenuEvent(QContextMenuEvent* event)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("statusLineMenu"));
    // The menu deletes itself once closed; popup() does not block.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto* copy = menu->addAction(QStringLiteral("Copy"));
    copy->setEnabled(!full_.isEmpty());
    connect(copy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(full_); });
    menu->popup(event->globalPos());
}

void ElidedLabel::elide()
{
    // Line breaks in a tool's message would break the one-line bar.
    QString line = full_;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const int width = contentsRect().width();
    // Before layout the width can be 0, and then the whole line is shown until the first resize
    // shortens it.
    setText(width > 0 ? fontMetrics().elidedText(line, Qt::ElideMiddle, width) : line);
}

StatusBar::StatusBar(QWidget* parent)
    : QWidget(parent)
    , action_(new ElidedLabel(this))
    , summary_(new QLabel(this))
{
    setObjectName(QStringLiteral("statusBar"));
    Colours::shadeApart(this);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    divider->setFixedHeight(1);

    action_->setObjectName(QStringLiteral("statusLine"));
    action_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_->setObjectName(QStringLiteral("summaryLine"));
    summary_->setTextFormat(Qt::PlainText);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette secondary = summary_->palette();
    secondary.setColor(QPalette::WindowText, Colours::secondary(secondary));
    summary_->setPalette(secondary);
    QFont callout = font();
    // Both lines use a font 0.92 times the bar's, e.g. 13 pt becomes 11.96 pt.
    callout.setPointSizeF(callout.pointSizeF() * 0.92);
    action_->setFont(callout);
    summary_->setFont(callout);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(12);
    // The action line takes all spare width; the summary keeps its natural size on the right.
    row->addWidget(action_, 1);
    row->addWidget(summary_, 0);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(divider);
    column->addLayout(row);
    // Starting with empty texts sets the tone and the "failure" property from the start.
    setTexts(QString(), QString());
}

bool StatusBar::isFailure(const QString& action) { return action.startsWith(QStringLiteral("ERROR")); }

void StatusBar::setTexts(const QString& action, const QString& summary)
{
    QPalette tone = action_->palette();
    // "ERROR: queue stopped" turns red; any other line takes the secondary colour.
    tone.setColor(QPalette::WindowText, isFailure(action) ? Colours::red : Colours::secondary(palette()));
    action_->setPalette(tone);
    action_->setProperty("failure", isFailure(action));
    action_->setFullText(action);
    summary_->setText(summary);
}
