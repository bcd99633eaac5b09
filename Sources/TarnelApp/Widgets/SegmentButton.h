// One segment of a segmented control (the window's Jobs | Options switch, the
// jobs' Active | Completed | All filter): a checkable button drawn flat, the
// chosen one filled with the palette's highlight so that it stands apart
// from the others in any palette. The segments of a row share their borders.
// Given less room than its title needs, a segment ends its title in "…" and
// shows the whole title as its tooltip. With the keyboard focus it shows a
// ring inside its border in the ink of its title, which stands apart from
// its fill (chosen or not), once the keyboard has moved the focus.
#pragma once

#include <QToolButton>

class SegmentButton : public QToolButton {
    Q_OBJECT
public:
    // Where the segment sits in its row, for its rounded ends.
    enum class Position { first, middle, last, only };

    SegmentButton(const QString& text, Position position, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // A few letters and the "…".
    QSize minimumSizeHint() const override;

    // The fill the segment has now: the chosen segment's colour when
    // checked, else the palette's button colour.
    QColor fill() const;
    // The colour of its title and of its focus ring on that fill.
    QColor ink() const;
    // The title as drawn at the segment's width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The title's font: bold when chosen.
    QFont titleFont() const;
    // The whole title as tooltip while it is cut.
    void followCut();

    Position position_;
    bool tipIsTitle_ = false;
};
