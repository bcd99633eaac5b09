#include "TarnelApp/Widgets/UnavailableView.h"

#include "TarnelApp/Widgets/LineClampedLabel.h"
#include "TarnelApp/Widgets/Symbols.h"

#include <QLabel>
#include <QVBoxLayout>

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
    description_->setForegroundRole(QPalette::PlaceholderText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(6);
    layout->addStretch(1);
    layout->addWidget(icon_);
    layout->addSpacing(4);
    layout->addWidget(title_);
    layout->addWidget(description_);
    layout->addStretch(1);
    setContent(symbol, title, description);
}

void UnavailableView::setContent(const QString& symbol, const QString& title, const QString& description)
{
    icon_->setProperty("symbol", symbol);
    icon_->setPixmap(Symbols::icon(symbol).pixmap(40, 40));
    title_->setFullText(title);
    description_->setFullText(description);
    description_->setVisible(!description.isEmpty());
    setAccessibleName(title);
    setAccessibleDescription(description);
}

QString UnavailableView::symbol() const { return icon_->property("symbol").toString(); }
QString UnavailableView::title() const { return title_->fullText(); }
QString UnavailableView::description() const { return description_->fullText(); }
