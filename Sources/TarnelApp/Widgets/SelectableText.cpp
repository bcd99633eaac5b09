/*
 * Shows a bounded plain text in a read-only QTextEdit that sizes itself to its wrapped content.
 * heightForWidth and sizeHint lay the current text out again in a scratch QTextDocument with the
 * widget's font and wrap mode, so the layout is asked for exactly the lines a width needs. In
 * words-only mode the document holds a word joiner between adjacent non-blank characters, and
 * text() and copying strip those joiners again. New text, a new mode, a new width and a new font
 * each call updateGeometry so the parent layout measures again.
 */
#include "TarnelApp/Widgets/SelectableText.h"

#include "TarnelApp/Widgets/ShownText.h"

#include <QMimeData>
#include <QResizeEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cmath>

SelectableText::SelectableText(const QString& content, QWidget* parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    // With both scroll bars off the widget never scrolls, so it relies on the layout honouring
    // heightForWidth to show every line.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Breaks at a word boundary when one fits and anywhere otherwise, so a path without blanks
    // still wraps.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // A zero margin matches the scratch document in fillMeasure, which also uses 0; otherwise
    // measured and shown heights would differ by the margin.
    document()->setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Height-for-width with a Minimum vertical policy gives the widget at least the measured
    // height for whatever width the layout chooses.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Bounded but not joined, since wordsOnly_ starts false.
    setPlainText(ShownText::bounded(content, longest, mostLines));
}

namespace {

// U+2060 WORD JOINER: no line break on either side of it.
constexpr QChar joiner(0x2060);

// The text with a joiner between every two characters of a word.
QString joined(const QString& text)
{
    QString result;
    // At most one joiner follows each character, so twice the length bounds the result.
    result.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        result += c;
        // No joiner after a high surrogate, so a pair stays adjacent, and none beside a blank, so
        // breaks at blanks remain: "a-b c" gets joiners on both sides of the hyphen only.
        if (i + 1 < text.size() && !c.isSpace() && !text[i + 1].isSpace() && !c.isHighSurrogate()) result += joiner;
    }
    return result;
}

QString withoutJoiners(QString text) { return text.remove(joiner); }

} // namespace

QString SelectableText::text() const { return wordsOnly_ ? withoutJoiners(toPlainText()) : toPlainText(); }

void SelectableText::setText(const QString& content)
{
    const QString bounded = ShownText::bounded(content, longest, mostLines);
    const QString shown = wordsOnly_ ? joined(bounded) : bounded;
    // Compared with the shown form, joiners included, so setting the same content again leaves the
    // document, selection and layout untouched.
    if (toPlainText() == shown) return;
    setPlainText(shown);
    updateGeometry();
}

void SelectableText::setBreaksBetweenWordsOnly(bool on)
{
    if (on == wordsOnly_) return;
    // Read before wordsOnly_ flips, because text() strips joiners only while the flag is set; the
    // content was already bounded when set, so it is not bounded again.
    const QString content = text();
    wordsOnly_ = on;
    setPlainText(on ? joined(content) : content);
    updateGeometry();
}

QMimeData* SelectableText::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    // Copied or dragged text loses the joiners, so a pasted command carries no invisible
    // characters.
    data->setText(withoutJoiners(textCursor().selection().toPlainText()));
    return data;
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
    // toPlainText keeps the joiners, so words-only breaks are measured as shown.
    measure.setPlainText(toPlainText());
}

int SelectableText::heightForWidth(int width) const
{
    QTextDocument measure;
    fillMeasure(measure);
    // A width under 1 is raised to 1, because a negative text width would lay the text out
    // unwrapped.
    measure.setTextWidth(std::max(1, width));
    // At least one line tall even when empty; a layout 40.2 pixels high gives 41.
    return std::max(fontMetrics().height(), static_cast<int>(std::ceil(measure.size().height())));
}

QSize SelectableText::sizeHint() const
{
    QTextDocument measure;
    fillMeasure(measure);
    // The longest unwrapped line, rounded up plus 2, capped at preferredWidth_: an ideal width of
    // 130.4 gives 133, one of 900 gives 520 by default.
    const int width = std::min(preferredWidth_, static_cast<int>(std::ceil(measure.idealWidth())) + 2);
    return { width, heightForWidth(width) };
}

// One line at 24 pixels wide; at narrow widths heightForWidth supplies the extra lines.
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
        // toPlainText keeps any joiners, so words-only mode survives the font change.
        const QString content = toPlainText();
        document()->setDefaultFont(font());
        setPlainText(content);
        updateGeometry();
    }
}
