#include "TarnelApp/Widgets/MiddleElidedLabel.h"

#include "TarnelApp/Widgets/ShownText.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QResizeEvent>

#include <algorithm>

namespace {

// Where a URI's path begins (the slash after the host), or -1 without one.
qsizetype pathStart(const QString& uri)
{
    const qsizetype scheme = uri.indexOf(QStringLiteral("://"));
    return scheme > 0 ? uri.indexOf(QLatin1Char('/'), scheme + 3) : -1;
}

// The shortest form of a URI a reader still recognises: the scheme, the host
// and the last segment of the path ("file:///…/null"); the URI itself when
// it has no path to cut.
QString shortestURI(const QString& uri)
{
    const qsizetype path = pathStart(uri);
    const qsizetype last = uri.lastIndexOf(QLatin1Char('/'));
    if (path <= 0 || last <= path) return uri;
    return uri.left(path) + QStringLiteral("/…") + uri.mid(last);
}

// The most a URI's shortest form asks of the window's width, in characters:
// a longer host or last segment is cut inside the host.
constexpr int widestShortURI = 24;

// Labels live on the GUI thread only.
qint64 measuredCharacters = 0;

} // namespace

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
    if (cutsURIs_) updateGeometry();
    // The whole text stays to copy; what is shown of it anywhere is bounded.
    const QString shown = ShownText::bounded(text);
    setToolTip(shown);
    setAccessibleName(shown);
    elide();
}

QSize MiddleElidedLabel::sizeHint() const { return { minimumSizeHint().width(), QLabel::sizeHint().height() }; }

QSize MiddleElidedLabel::minimumSizeHint() const
{
    // A URI asks for room for its shortest recognisable form, so that the
    // layout never cuts it further; other text may shrink to nothing.
    int width = 0;
    if (cutsURIs_) {
        const QFontMetrics metrics = fontMetrics();
        const QString shortest = ShownText::headAndTail(shortestURI(full_), widestShortURI);
        measuredCharacters += shortest.size();
        width = std::min(metrics.horizontalAdvance(shortest), widestShortURI * metrics.averageCharWidth())
            + contentsMargins().left() + contentsMargins().right() + 2 * margin();
    }
    return { width, QLabel::minimumSizeHint().height() };
}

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
    // A layout heeds the minimum of a label whose size is not ignored; the
    // label still takes what room there is.
    setSizePolicy(on ? QSizePolicy::Expanding : QSizePolicy::Ignored, QSizePolicy::Preferred);
    updateGeometry();
    elide();
}

QString MiddleElidedLabel::elidedURI(const QString& uri, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(uri) <= width) return uri;
    const qsizetype path = pathStart(uri);
    if (path > 0) {
        // The scheme and host, then the path from a later segment on:
        // the fewer segments left out, the better.
        const QString head = uri.left(path) + QStringLiteral("/…");
        for (qsizetype from = uri.indexOf(QLatin1Char('/'), path + 1); from > 0;
             from = uri.indexOf(QLatin1Char('/'), from + 1)) {
            const QString cut = head + uri.mid(from);
            if (metrics.horizontalAdvance(cut) <= width) return cut;
        }
        // Still too wide: the host gives way, the scheme and the last
        // segment stay whole.
        const qsizetype hostStart = uri.indexOf(QStringLiteral("://")) + 3;
        const QString scheme = uri.left(hostStart);
        const QString tail = shortestURI(uri).mid(path);
        const int room = width - metrics.horizontalAdvance(scheme + tail);
        const QString host = uri.mid(hostStart, path - hostStart);
        if (room >= metrics.horizontalAdvance(QStringLiteral("…")) || host.isEmpty())
            return scheme + metrics.elidedText(host, Qt::ElideMiddle, std::max(0, room)) + tail;
    }
    // No room even for that: what is left of the start.
    return metrics.elidedText(uri, Qt::ElideRight, width);
}

qint64 MiddleElidedLabel::charactersMeasured() { return measuredCharacters; }

void MiddleElidedLabel::elide()
{
    // Every character that takes room is at least a pixel wide: a width of n
    // pixels shows no more than the first and last n characters, and only
    // those are measured, however long the text.
    const int width = contentsRect().width();
    QString line = width > 0 ? ShownText::headAndTail(full_, width) : ShownText::bounded(full_);
    // Line breaks in a tool's message would break the one-line bar.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    measuredCharacters += line.size();
    if (width <= 0) return setText(line);
    setText(cutsURIs_ ? elidedURI(line, fontMetrics(), width) : fontMetrics().elidedText(line, Qt::ElideMiddle, width));
}
