#include "TarnelApp/Window/StatusBar.h"

#include "TarnelApp/Core/StatusLine.h"

#include "TarnelApp/Widgets/Colours.h"
#include "TarnelApp/Widgets/Divider.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

StatusBar::StatusBar(QWidget* parent)
    : QWidget(parent)
    , action_(new MiddleElidedLabel(this))
    , summary_(new QLabel(this))
{
    setObjectName(QStringLiteral("statusBar"));
    Colours::shadeApart(this);

    auto* divider = Divider::horizontal(this);

    action_->setObjectName(QStringLiteral("statusLine"));
    action_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_->setObjectName(QStringLiteral("summaryLine"));
    summary_->setTextFormat(Qt::PlainText);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Colours::paintSecondary(summary_);
    QFont callout = font();
    callout.setPointSizeF(callout.pointSizeF() * 0.92);
    action_->setFont(callout);
    summary_->setFont(callout);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(12);
    row->addWidget(action_, 1);
    row->addWidget(summary_, 0);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(divider);
    column->addLayout(row);
    setTexts(QString(), QString());
}

void StatusBar::setTexts(const QString& action, const QString& summary)
{
    Colours::paint(action_, StatusLine::isFailure(action) ? Colours::Tone::failure : Colours::Tone::secondary);
    action_->setProperty("failure", StatusLine::isFailure(action));
    action_->setFullText(action);
    summary_->setText(summary);
}
