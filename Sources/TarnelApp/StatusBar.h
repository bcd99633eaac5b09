// The bar along the bottom of the window: the last action's line on the left
// (red for failures), the queue and job summary on the right.
#pragma once

#include <QLabel>
#include <QWidget>

// A one-line label that shortens its text in the middle when it does not fit;
// the whole text stays available as its tooltip and to copy.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // "Copy" copies the whole text, also when it is shown shortened.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void elide();

    QString full_;
};

class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    void setTexts(const QString& action, const QString& summary);

    ElidedLabel* actionLabel() const { return action_; }
    QLabel* summaryLabel() const { return summary_; }
    // The failure tone: a line that begins with "ERROR".
    static bool isFailure(const QString& action);

private:
    ElidedLabel* action_;
    QLabel* summary_;
};
