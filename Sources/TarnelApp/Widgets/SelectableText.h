// Selectable, read-only text that wraps onto as many lines as it needs, also
// inside a word too long for one line (a long command, a path, a tool's
// message without blanks), and asks its layout for the height its width
// needs. Text is shown as written, never read as markup.
#pragma once

#include <QTextEdit>

class QMimeData;
class QTextDocument;

class SelectableText : public QTextEdit {
    Q_OBJECT
public:
    // What it shows of the longest text (ShownText::bounded): a command, a
    // message of a page or two.
    static constexpr qsizetype longest = 8000;
    static constexpr qsizetype mostLines = 64;

    explicit SelectableText(const QString& content = QString(), QWidget* parent = nullptr);

    // The text as given, without the joiners of breaksBetweenWordsOnly.
    QString text() const;
    // Replaces the text (when it differs) and asks the layout again.
    void setText(const QString& content);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The width the text asks for when it could have any: its longest line,
    // at most this.
    void setPreferredWidth(int width);
    // Lines break only at blanks, never inside a word at a hyphen or a slash
    // (a command's "-E" stays whole); a word longer than a line still breaks
    // where it must. What is copied is the text as given.
    void setBreaksBetweenWordsOnly(bool on);

protected:
    QMimeData* createMimeDataFromSelection() const override;

    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Fills a scratch document with the text as shown, for measuring.
    void fillMeasure(QTextDocument& measure) const;

    int preferredWidth_ = 520;
    bool wordsOnly_ = false;
};
