// A splitter whose handles are drawn as a line in the palette's mid colour,
// as wide as the handle. Painted rather than styled: a style sheet on the
// splitter would put every widget inside it under the slower style-sheet
// style, for polishing and for every paint.
#pragma once

#include <QSplitter>

class HairlineSplitter : public QSplitter {
    Q_OBJECT
public:
    explicit HairlineSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    QSplitterHandle* createHandle() override;
};
