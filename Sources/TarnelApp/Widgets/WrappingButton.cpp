/*
 * A push button whose title breaks into lines no wider than widest_ instead of widening the
 * button. sizeHint and paintEvent both put shownText into the style option, so the size measured
 * and the title drawn agree.
 */
#include "TarnelApp/Widgets/WrappingButton.h"

#include "TarnelApp/Widgets/WrappedLabel.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

WrappingButton::WrappingButton(const QString& title, int widest, QWidget* parent)
    : QPushButton(title, parent)
    , widest_(widest)
{
}

QString WrappingButton::shownText() const
{
    return WrappedLabel::lines(text(), font(), widest_, 0).join(QLatin1Char('\n'));
}

QSize WrappingButton::sizeHint() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = shownText();
    const QSize content = fontMetrics().size(Qt::TextShowMnemonic, option.text);
    const QSize hinted = QPushButton::sizeHint();
    // The plain button's hint holds the icon and the style's minimum width.
    return style()
        ->sizeFromContents(QStyle::CT_PushButton, &option, content, this)
        .expandedTo(QSize(std::min(hinted.width(), widest_), hinted.height()));
}

// Equal to sizeHint, so a layout never squeezes the button below its wrapped title.
QSize WrappingButton::minimumSizeHint() const { return sizeHint(); }

void WrappingButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = shownText();
    painter.drawControl(QStyle::CE_PushButton, option);
}
