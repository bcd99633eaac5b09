#include "TarnelApp/Widgets/LineClampedLabel.h"

#include "TarnelApp/Widgets/ShownText.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QTextLayout>

#include <algorithm>

namespace {

// Labels live on the GUI thread only.
qint64 measuredCharacters = 0;

int advance(const QFontMetrics& metrics, const QString& text)
{
    measuredCharacters += text.size();
    return metrics.horizontalAdvance(text);
}

// A shown line, where it starts in the text, and whether it ends in the
// "…" that stands for the rest.
struct Line {
    QString text;
    int start = 0;
    bool elided = false;
};

// Breaks a text into lines no wider than `width`, at word boundaries (and
// after hyphens and slashes where the script allows), inside a word only
// when it alone is wider than a line.
QList<Line> layOut(const QString& text, const QFont& font, int width)
{
    QList<Line> result;
    QString prepared = text;
    prepared.replace(QLatin1Char('\n'), QChar::LineSeparator);
    measuredCharacters += prepared.size();
    QTextLayout layout(prepared, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString piece = prepared.mid(line.textStart(), line.textLength());
        while (piece.endsWith(QChar::LineSeparator) || piece.endsWith(QLatin1Char(' ')))
            piece.chop(1);
        result.append({ piece, line.textStart() });
    }
    layout.endLayout();
    if (result.isEmpty()) result.append({ QString(), 0 });
    return result;
}

} // namespace

LineClampedLabel::LineClampedLabel(int maxLines, QWidget* parent)
    : QLabel(parent)
    , maxLines_(maxLines)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

namespace {

// The narrowest width a text is laid out at: a few characters a line, never
// one (which gives a long text as many lines as it has characters).
int narrowestWidth(const QFontMetrics& metrics) { return metrics.averageCharWidth() * 4; }

QList<Line> laidOut(const QString& fullText, const QFont& font, int width, int maxLines, const QString& separator)
{
    const QFontMetrics metrics(font);
    width = std::max(width, narrowestWidth(metrics));
    // Only what the shown lines can hold is laid out, so the cost does not
    // grow with the text: every character that takes room is at least a
    // pixel wide, so one line more than is shown needs no more than that
    // many widths' worth of characters. What is cut goes behind the "…".
    QString text = fullText;
    bool cut = false;
    if (maxLines > 0) {
        const qsizetype enough = qsizetype(maxLines + 1) * (qsizetype(width) + 1);
        if (text.size() > enough) {
            text.truncate(enough);
            cut = true;
        }
    }
    QList<Line> result;
    if (separator.isEmpty()) {
        result = layOut(text, font, width);
    } else {
        // Whole pieces per line where they fit, each but the last followed by
        // its separator; a piece too long for a line alone is broken.
        const QStringList pieces = text.split(separator);
        Line current { QString(), 0 };
        int at = 0;
        for (int i = 0; i < pieces.size(); ++i) {
            const QString piece = pieces[i] + (i + 1 < pieces.size() ? separator.trimmed() : QString());
            const QString joined = current.text.isEmpty() ? piece : current.text + QLatin1Char(' ') + piece;
            if (advance(metrics, joined) <= width) {
                if (current.text.isEmpty()) current.start = at;
                current.text = joined;
            } else {
                if (!current.text.isEmpty()) result.append(current);
                QList<Line> broken = layOut(piece, font, width);
                for (Line& line : broken)
                    line.start += at;
                current = broken.takeLast();
                result.append(broken);
            }
            at += static_cast<int>(pieces[i].size() + separator.size());
        }
        result.append(current);
    }
    if (maxLines > 0 && (result.size() > maxLines || cut)) {
        // The last shown line runs on into "…": the rest of the text as it
        // is written, its line breaks read as blanks.
        const auto lastIndex = std::min<qsizetype>(maxLines, result.size()) - 1;
        Line last = result[lastIndex];
        QString rest = text.mid(last.start);
        rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
        rest += QStringLiteral("…");
        measuredCharacters += rest.size();
        last.text = metrics.elidedText(rest, Qt::ElideRight, width);
        if (!last.text.endsWith(QStringLiteral("…"))) last.text += QStringLiteral("…");
        last.elided = true;
        result = result.mid(0, lastIndex);
        result.append(last);
    }
    return result;
}

} // namespace

QStringList LineClampedLabel::lines(
    const QString& text, const QFont& font, int width, int maxLines, const QString& separator)
{
    QStringList shown;
    for (const Line& line : laidOut(text, font, width, maxLines, separator))
        shown << line.text;
    return shown;
}

qint64 LineClampedLabel::charactersMeasured() { return measuredCharacters; }

QString LineClampedLabel::selectedFullText() const
{
    if (!hasSelectedText()) return QString();
    // The shown text is the text's own lines joined by line breaks; a
    // position in it maps back to one in the text.
    const QList<Line> shown = laidOut(full_, font(), contentsRect().width(), maxLines_, separator_);
    const auto original = [&](int position) {
        int offset = 0;
        for (const Line& line : shown) {
            const int length = static_cast<int>(line.text.size());
            if (position <= offset + length) {
                const int column = position - offset;
                // From the "…" on, the rest of the text.
                if (line.elided && column >= length - 1) return static_cast<int>(full_.size());
                return std::min(line.start + column, static_cast<int>(full_.size()));
            }
            offset += length + 1;
        }
        return static_cast<int>(full_.size());
    };
    const int from = original(selectionStart());
    const int to = original(selectionStart() + static_cast<int>(selectedText().size()));
    return full_.mid(from, std::max(0, to - from));
}

void LineClampedLabel::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy) && hasSelectedText()) {
        QGuiApplication::clipboard()->setText(selectedFullText());
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void LineClampedLabel::contextMenuEvent(QContextMenuEvent* event)
{
    if (!(textInteractionFlags() & Qt::TextSelectableByMouse)) return QLabel::contextMenuEvent(event);
    // Copy takes the text as written, not the line breaks of its layout.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("wrappedLabelMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto* copy = menu->addAction(QStringLiteral("Copy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(hasSelectedText());
    connect(copy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(selectedFullText()); });
    auto* all = menu->addAction(QStringLiteral("Select All"));
    all->setShortcut(QKeySequence::SelectAll);
    connect(all, &QAction::triggered, this, [this] { setSelection(0, static_cast<int>(text().size())); });
    menu->popup(event->globalPos());
    event->accept();
}

void LineClampedLabel::setSeparator(const QString& separator)
{
    separator_ = separator;
    laidOut_.clear();
}

void LineClampedLabel::setMaxLines(int maxLines)
{
    if (maxLines == maxLines_) return;
    maxLines_ = maxLines;
    laidOut_.clear();
    relayout();
    updateGeometry();
}

void LineClampedLabel::setFullText(const QString& text)
{
    full_ = text;
    laidOut_.clear();
    setToolTip(ShownText::bounded(text));
    relayout();
}

const QStringList& LineClampedLabel::linesAt(int width) const
{
    auto found = laidOut_.constFind(width);
    if (found == laidOut_.constEnd()) {
        // A window dragged wider and narrower asks for ever new widths.
        if (laidOut_.size() >= 16) laidOut_.clear();
        found = laidOut_.insert(width, lines(full_, font(), width, maxLines_, separator_));
    }
    return *found;
}

int LineClampedLabel::heightForWidth(int width) const
{
    // A layout that does not know the width yet asks with none (or less):
    // the label then takes the width it wants.
    if (width <= 0) width = naturalWidth();
    const int count = static_cast<int>(linesAt(width - contentsMargins().left() - contentsMargins().right()).size());
    // Two pixels more, so that an underscore below the last line's baseline
    // is not cut off.
    return count * fontMetrics().lineSpacing() + 2 + contentsMargins().top() + contentsMargins().bottom();
}

int LineClampedLabel::naturalWidth() const
{
    // As wide as the longest line wants, up to a column's width: the text
    // wraps rather than widen the window. Every character that takes room is
    // at least a pixel wide, so a line's first widest + 1 characters tell
    // whether it reaches that width; only the lines that can show count.
    constexpr int widest = 320;
    int natural = 0;
    qsizetype start = 0;
    for (int line = 0; start <= full_.size() && (maxLines_ == 0 || line < maxLines_); ++line) {
        qsizetype end = full_.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = full_.size();
        const QStringView piece = QStringView(full_).mid(start, std::min<qsizetype>(end - start, widest + 1));
        natural = std::max(natural, advance(fontMetrics(), piece.toString()));
        start = end + 1;
    }
    return std::min(natural + 1, widest) + contentsMargins().left() + contentsMargins().right();
}

QSize LineClampedLabel::sizeHint() const
{
    const int hinted = naturalWidth();
    return { hinted, heightForWidth(width() > 0 ? width() : hinted) };
}

QSize LineClampedLabel::minimumSizeHint() const
{
    return { fontMetrics().averageCharWidth() * 4, heightForWidth(width() > 0 ? width() : sizeHint().width()) };
}

void LineClampedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) relayout();
}

void LineClampedLabel::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    relayout();
}

void LineClampedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // Another font has another line height, whatever the number of lines.
    if (event->type() == QEvent::FontChange) {
        laidOut_.clear();
        // Off screen the text is not wrapped, whatever the font; the style
        // sets fonts while it polishes, and the label is laid out when shown.
        if (isVisible()) relayout();
        updateGeometry();
    }
}

void LineClampedLabel::relayout()
{
    // Until it is on screen, the label has no width of its own to wrap at:
    // it wraps at the width it wants.
    const int width
        = isVisible() ? contentsRect().width() : naturalWidth() - contentsMargins().left() - contentsMargins().right();
    const QStringList shown = linesAt(width);
    setText(shown.join(QLatin1Char('\n')));
    if (static_cast<int>(shown.size()) != shownLines_) {
        shownLines_ = static_cast<int>(shown.size());
        updateGeometry();
    }
}
