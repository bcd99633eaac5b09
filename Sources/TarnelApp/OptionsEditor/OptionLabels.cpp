#include "TarnelApp/OptionsEditor/OptionLabels.h"

#include "TarnelApp/Widgets/Colours.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>

namespace OptionLabels {

void setTone(QWidget* widget, Tone tone)
{
    QColor colour = QApplication::palette().color(QPalette::WindowText);
    if (tone == Tone::secondary) colour = Colours::secondary(QApplication::palette());
    if (tone == Tone::red) colour = Colours::red;
    Colours::paint(widget, colour);
    widget->setProperty("tone", tone == Tone::red ? "red" : tone == Tone::secondary ? "secondary" : "primary");
}

QLabel* label(const QString& content, QWidget* parent, Tone tone)
{
    auto* l = new QLabel(content, parent);
    l->setTextFormat(Qt::PlainText);
    setTone(l, tone);
    return l;
}

void makeSelectable(QLabel* l) { l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard); }

void setDetail(QLabel* detail, const std::optional<QString>& content, Tone tone)
{
    detail->setVisible(content.has_value());
    detail->setText(content.value_or(QString()));
    setTone(detail, tone);
}

} // namespace OptionLabels
