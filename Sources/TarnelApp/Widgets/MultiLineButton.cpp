/*
 * Sizes and draws a push button from the lines LineClampedLabel::lines gives for its title at
 * widest_, joined by line breaks, while text() keeps the title unbroken.
 */
#include "TarnelApp/Widgets/MultiLineButton.h"

#include "TarnelApp/Widgets/LineClampedLabel.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

MultiLineButton::MultiLineButton(const QString& title, int widest, QWidget* parent)
    : QPushButton(title, parent)
    , widest_(widest)
{
}

QString MultiLineButton::shownText() const
{
    return LineClampedLabel::lines(text(), font(), widest_, 0).join(QLatin1Char('\n'));
}

QSize MultiLineButton::sizeHint() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = shownText();
    // Measured with TextShowMnemonic, so a "&" marking a letter takes no width, just as the style
    // draws it.
    const QSize content = fontMetrics().size(Qt::TextShowMnemonic, option.text);
    const QSize hinted = QPushButton::sizeHint();
    // The plain button's hint holds the icon and the style's minimum width.
    return style()
        ->sizeFromContents(QStyle::CT_PushButton, &option, content, this)
        .expandedTo(QSize(std::min(hinted.width(), widest_), hinted.height()));
}

// The minimum equals the hint, so a layout never squeezes the button below its wrapped title.
QSize MultiLineButton::minimumSizeHint() const { return sizeHint(); }

void MultiLineButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = shownText();
    painter.drawControl(QStyle::CE_PushButton, option);
}
