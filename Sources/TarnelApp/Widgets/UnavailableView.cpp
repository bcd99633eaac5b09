/*
 * Shows a symbol, a bold title enlarged by 1.35 and a selectable secondary description, stacked
 * between two stretches so the group sits centred. setContent fills the labels and the accessible
 * texts; after it and after each resize, fitSymbol hides the icon when the widget is shorter than
 * fullHeight at its width. The heights build on one another: textsHeight for the texts,
 * leastHeight adding the margins, fullHeight adding the icon and its gaps, which sizeHint and
 * heightForWidth report even while the icon is hidden.
 */
#include "TarnelApp/Widgets/UnavailableView.h"

#include "TarnelApp/Widgets/Colours.h"
#include "TarnelApp/Widgets/LineClampedLabel.h"
#include "TarnelApp/Widgets/Symbols.h"

#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

UnavailableView::UnavailableView(
    const QString& symbol, const QString& title, const QString& description, QWidget* parent)
    : QWidget(parent)
    , icon_(new QLabel(this))
    // Long queue names and error texts wrap, also inside words, instead of
    // widening the pane.
    , title_(new LineClampedLabel(3, this))
    , description_(new LineClampedLabel(4, this))
{
    icon_->setObjectName(QStringLiteral("unavailable.icon"));
    icon_->setAlignment(Qt::AlignCenter);
    title_->setObjectName(QStringLiteral("unavailable.title"));
    title_->setAlignment(Qt::AlignCenter);
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    title_->setFont(titleFont);
    description_->setObjectName(QStringLiteral("unavailable.description"));
    description_->setAlignment(Qt::AlignCenter);
    description_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Colours::paintSecondary(description_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(6);
    layout->addStretch(1);
    layout->addWidget(icon_);
    layout->addSpacing(4);
    layout->addWidget(title_);
    layout->addWidget(description_);
    layout->addStretch(1);
    // Comes after the layout is set: setContent ends in fitSymbol, whose helpers read layout()'s
    // margins and spacing.
    setContent(symbol, title, description);
}

void UnavailableView::setContent(const QString& symbol, const QString& title, const QString& description)
{
    icon_->setProperty("symbol", symbol);
    icon_->setPixmap(Symbols::icon(symbol).pixmap(40, 40));
    title_->setFullText(title);
    description_->setFullText(description);
    // A hidden description also drops out of textsHeight, together with the spacing above it.
    description_->setVisible(!description.isEmpty());
    setAccessibleName(title);
    setAccessibleDescription(description);
    fitSymbol();
}

void UnavailableView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitSymbol();
}

// With a 40-pixel icon hint and spacing 6, the symbol needs 40+4+12 = 56; a 20-pixel title alone
// gives a least height of 16+20+16 = 52, so any height under 108 hides the icon.
void UnavailableView::fitSymbol() { icon_->setHidden(height() < fullHeight(width())); }

int UnavailableView::textsHeight(int width) const
{
    const QMargins margins = layout()->contentsMargins();
    // Keeps the width at least 1: at width 20, margins of 16 on each side would give -12.
    const int inner = std::max(1, width - margins.left() - margins.right());
    int texts = title_->heightForWidth(inner);
    if (!description_->isHidden()) texts += layout()->spacing() + description_->heightForWidth(inner);
    return texts;
}

int UnavailableView::leastHeight(int width) const
{
    const QMargins margins = layout()->contentsMargins();
    return margins.top() + textsHeight(width) + margins.bottom();
}

int UnavailableView::fullHeight(int width) const
{
    // The symbol, the gap under it and the spacing around both.
    const int symbol = icon_->sizeHint().height() + 4 + 2 * layout()->spacing();
    return leastHeight(width) + symbol;
}

QSize UnavailableView::sizeHint() const
{
    const int width = QWidget::sizeHint().width();
    return { width, fullHeight(width) };
}

QString UnavailableView::symbol() const { return icon_->property("symbol").toString(); }
QString UnavailableView::title() const { return title_->fullText(); }
QString UnavailableView::description() const { return description_->fullText(); }
bool UnavailableView::showsSymbol() const { return !icon_->isHidden(); }
