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

void MiddleElidedLabel::setCutsURIs(bool on)
{
    cutsURIs_ = on;
    elide();
}

QString MiddleElidedLabel::elidedURI(const QString& uri, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(uri) <= width) return uri;
    const qsizetype scheme = uri.indexOf(QStringLiteral("://"));
    const qsizetype path = scheme > 0 ? uri.indexOf(QLatin1Char('/'), scheme + 3) : -1;
    if (path > 0) {
        // The scheme and host, then the path from a later segment on:
        // the fewer segments left out, the better.
        const QString head = uri.left(path) + QStringLiteral("/…");
        for (qsizetype from = uri.indexOf(QLatin1Char('/'), path + 1); from > 0;
             from = uri.indexOf(QLatin1Char('/'), from + 1)) {
            const QString cut = head + uri.mid(from);
            if (metrics.horizontalAdvance(cut) <= width) return cut;
        }
    }
    return metrics.elidedText(uri, Qt::ElideMiddle, width);
}

void MiddleElidedLabel::elide()
{
    // Line breaks in a tool's message would break the one-line bar.
    QString line = full_;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const int width = contentsRect().width();
    if (width <= 0) return setText(line);
    setText(cutsURIs_ ? elidedURI(line, fontMetrics(), width) : fontMetrics().elidedText(line, Qt::ElideMiddle, width));
}
