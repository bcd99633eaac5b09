// A push button whose title may be longer than the button may be wide (a
// button naming a long queue): the title is drawn on as many lines as it
// needs, breaking inside a word only when that word alone is too wide. The
// title itself stays as written, for the accessibility name and for tests.
#pragma once

#include <QPushButton>

class MultiLineButton : public QPushButton {
    Q_OBJECT
public:
    // `widest`: the widest a line of the title may be.
    MultiLineButton(const QString& title, int widest, QWidget* parent = nullptr);

    // The title as drawn, its lines joined by line breaks.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int widest_;
};
