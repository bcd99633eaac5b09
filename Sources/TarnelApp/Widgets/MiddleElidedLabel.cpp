#include "TarnelApp/Widgets/MiddleElidedLabel.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QResizeEvent>

MiddleElidedLabel::MiddleElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void MiddleElidedLabel::setFullText(const QString& text)
{
    if (text == full_ && !QLabel::text().isEmpty()) return;
    full_ = text;
    setToolTip(text);
    setAccessibleName(text);
    elide();
}

QSize MiddleElidedLabel::minimumSizeHint() const { return { 0, QLabel::minimumSizeHint().height() }; }

void MiddleElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void MiddleElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) elide();
}

void MiddleElidedLabel::contextMenuEvent(QContextMenuEvent* event)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("statusLineMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto* copy = menu->addAction(QStringLiteral("Copy"));
    copy->setEnabled(!full_.isEmpty());
    connect(copy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(full_); });
    menu->popup(event->globalPos());
}

void MiddleElidedLabel::elide()
{
    // Line breaks in a tool's message would break the one-line bar.
    QString line = full_;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const int width = contentsRect().width();
    setText(width > 0 ? fontMetrics().elidedText(line, Qt::ElideMiddle, width) : line);
}
