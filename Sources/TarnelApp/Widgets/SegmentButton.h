// One segment of a segmented control (the window's Jobs | Options switch, the
// jobs' Active | Completed | All filter): a checkable button drawn flat, the
// chosen one filled with the palette's highlight so that it stands apart
// from the others in any palette. The segments of a row share their borders.
#pragma once

#include <QToolButton>

class SegmentButton : public QToolButton {
    Q_OBJECT
public:
    // Where the segment sits in its row, for its rounded ends.
    enum class Position { first, middle, last, only };

    SegmentButton(const QString& text, Position position, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The fill the segment has now: the chosen segment's colour when
    // checked, else the palette's button colour.
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Position position_;
};
