// The rounded box that holds one section's rows, inset like a grouped form:
// the palette's base colour inside a one-pixel border in its mid colour.
// Painted rather than styled, so that the rows inside stay under the plain
// style, which polishes and paints them several times faster.
#pragma once

#include <QFrame>

class SectionBox : public QFrame {
    Q_OBJECT
public:
    explicit SectionBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
