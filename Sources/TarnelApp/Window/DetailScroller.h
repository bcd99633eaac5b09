// The detail column around the pane. While the screen has room for the pane
// at its minimum size, the column asks for all of it and never scrolls; a
// pane taller than the screen leaves beside the rest of the window (a header
// grown by a driver warning, a small screen at a large scale) scrolls up and
// down instead of pushing the window or its minimum size past the share of
// the screen the window opens at. It never scrolls sideways: the pane always
// has the column's width.
#pragma once

#include <QScrollArea>

class QScreen;

class DetailScroller : public QScrollArea {
    Q_OBJECT
public:
    // The most of a screen the window takes when it opens (room is left for
    // the desktop's panels and the frame), and the most its minimum asks
    // for: selecting a queue never makes the window larger than it opened.
    static QSize windowRoom(const QScreen* screen);

    // Takes ownership of `content`, laid out at the column's size.
    explicit DetailScroller(QWidget* content, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Gives the pane the column's size, but at least its minimum height (not
    // the larger height it would like at that width): only a pane that does
    // not fit at its minimum scrolls.
    void fitContent();
    // What the screen leaves for the column beside the rest of the window,
    // or nothing while the window is not on screen.
    QSize room() const;
};
