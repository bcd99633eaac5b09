// A label for texts of any length: wraps at word boundaries, inside a word
// only when that word alone is too long for a line, and shows at most a given number of lines, the
// last one ending in "…" when the text goes on. Its width never grows with
// the text; the whole text stays as its tooltip.
#pragma once

#include <QHash>
#include <QLabel>
#include <QStringList>

class LineClampedLabel : public QLabel {
    Q_OBJECT
public:
    // `maxLines` 0 shows every line.
    explicit LineClampedLabel(int maxLines, QWidget* parent = nullptr);

    // Lines break only after `separator` (", " between state reasons) and
    // inside a piece that is too long for a line alone; empty: at word
    // boundaries.
    void setSeparator(const QString& separator);
    void setFullText(const QString& text);
    // At most that many lines from now on (0: every line).
    void setMaxLines(int maxLines);
    int maxLines() const { return maxLines_; }
    const QString& fullText() const { return full_; }

    // The lines of a text laid out at a width.
    static QStringList lines(
        const QString& text, const QFont& font, int width, int maxLines, const QString& separator = QString());

    // How many characters the labels of this kind have laid out or measured
    // so far, all together: the work their layouts do, to be counted rather
    // than timed.
    static qint64 charactersMeasured();

    // The selected part of the text as written: the line breaks of the
    // layout are not in it, and a selection through the "…" takes the rest.
    QString selectedFullText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Copy, by key or menu, takes the selected text as written.
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void relayout();
    // The width the text wants, up to a column's width.
    int naturalWidth() const;
    // The text's lines at a width inside the margins, remembered until the
    // text, the separator or the font changes: layouts ask for the same
    // widths many times.
    const QStringList& linesAt(int width) const;

    int maxLines_;
    QString separator_;
    QString full_;
    int shownLines_ = 1;
    mutable QHash<int, QStringList> laidOut_;
};
