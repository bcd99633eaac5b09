// The scrolling middle of a sheet. A sheet keeps its title and its buttons
// outside and puts everything between them into a SheetBody, so that however
// long its content grows (many changes, long commands, long tool errors) the
// sheet never grows past the screen: the body scrolls and the buttons stay in
// reach.
#pragma once

#include <QScrollArea>

class SheetBody : public QScrollArea {
    Q_OBJECT
public:
    // Takes ownership of `content`, which is laid out at the body's width;
    // `contentWidth` is that width in a sheet of fixed width.
    SheetBody(QWidget* content, int contentWidth, QWidget* parent = nullptr);

    // The height the content needs at its width, without scrolling.
    int contentHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Fixes a sheet of that width at the height its layout asks for (at
    // least `atLeast`), but at most the room the screen leaves it
    // (SheetPlacement, which places it too).
    static void fitSheet(QWidget* sheet, int width, int atLeast = 0);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int contentWidth_;
};
