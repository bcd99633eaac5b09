// What a pane shows when it has no content: a large symbol, a title and a
// short description, centred. Where it has too little height for the symbol
// above its texts, it leaves the symbol out rather than cut the texts.
#pragma once

#include <QWidget>

class QLabel;
class LineClampedLabel;

class UnavailableView : public QWidget {
    Q_OBJECT
public:
    UnavailableView(const QString& symbol, const QString& title, const QString& description, QWidget* parent = nullptr);

    void setContent(const QString& symbol, const QString& title, const QString& description);

    QString symbol() const;
    QString title() const;
    QString description() const;
    bool showsSymbol() const;

    // With the symbol, whether it shows now or not.
    QSize sizeHint() const override;
    int heightForWidth(int width) const override { return fullHeight(width); }
    // The least height that shows its texts whole, without the symbol.
    int leastHeight(int width) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitSymbol();
    // The height of everything at a width, the symbol included.
    int fullHeight(int width) const;
    // The height of the texts at a width.
    int textsHeight(int width) const;

    QLabel* icon_;
    LineClampedLabel* title_;
    LineClampedLabel* description_;
};
