#include "TarnelApp/Widgets/SelectableText.h"

#include <QResizeEvent>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

SelectableText::SelectableText(const QString& content, QWidget* parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setPlainText(content);
}

void SelectableText::setText(const QString& content)
{
    if (toPlainText() == content) return;
    setPlainText(content);
    updateGeometry();
}

void SelectableText::setPreferredWidth(int width)
{
    preferredWidth_ = width;
    updateGeometry();
}

void SelectableText::fillMeasure(QTextDocument& measure) const
{
    measure.setDefaultFont(font());
    measure.setDocumentMargin(0);
    QTextOption option;
    option.setWrapMode(wordWrapMode());
    measure.setDefaultTextOption(option);
    measure.setPlainText(toPlainText());
}

int SelectableText::heightForWidth(int width) const
{
    QTextDocument measure;
    fillMeasure(measure);
    measure.setTextWidth(std::max(1, width));
    return std::max(fontMetrics().height(), static_cast<int>(std::ceil(measure.size().height())));
}

QSize SelectableText::sizeHint() const
{
    QTextDocument measure;
    fillMeasure(measure);
    const int width = std::min(preferredWidth_, static_cast<int>(std::ceil(measure.idealWidth())) + 2);
    return { width, heightForWidth(width) };
}

QSize SelectableText::minimumSizeHint() const { return { 24, fontMetrics().height() }; }

void SelectableText::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // A new width may need another number of lines.
    if (event->oldSize().width() != width()) updateGeometry();
}

void SelectableText::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    // Text set before a new font keeps the old one unless laid out again.
    if (event->type() == QEvent::FontChange) {
        const QString content = toPlainText();
        document()->setDefaultFont(font());
        setPlainText(content);
        updateGeometry();
    }
}
