/*
 * Every handle this splitter creates is a HairlineHandle, which fills its whole rect with the
 * palette's Mid colour and draws nothing else.
 */
#include "TarnelApp/Widgets/HairlineSplitter.h"

#include <QPainter>
#include <QSplitterHandle>

namespace {

class HairlineHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Mid));
    }
};

} // namespace

HairlineSplitter::HairlineSplitter(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent)
{
}

// Qt calls this for each handle it adds between two widgets.
QSplitterHandle* HairlineSplitter::createHandle() { return new HairlineHandle(orientation(), this); }
