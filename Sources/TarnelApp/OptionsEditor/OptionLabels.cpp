/*
 * Small helpers for the editor's labels. setTone maps red to the failure colour, secondary to the
 * secondary colour and any other tone to primary, and records the same choice in a "tone"
 * property. label and sectionHeader build plain-text labels on top of it. setDetail ties a label's
 * visibility to whether it has any text.
 */
#include "TarnelApp/OptionsEditor/OptionLabels.h"

#include "TarnelApp/Widgets/Colours.h"
#include "TarnelApp/Widgets/Fonts.h"
#include "TarnelApp/Widgets/ShownText.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>

namespace OptionLabels {

void setTone(QWidget* widget, Tone tone)
{
    Colours::paint(widget,
        tone == Tone::red             ? Colours::Tone::failure
            : tone == Tone::secondary ? Colours::Tone::secondary
                                      : Colours::Tone::primary);
    // The property holds the tone's name as a string beside the painted colour.
    widget->setProperty("tone",
        tone == Tone::red             ? QStringLiteral("red")
            : tone == Tone::secondary ? QStringLiteral("secondary")
                                      : QStringLiteral("primary"));
}

QLabel* label(const QString& content, QWidget* parent, Tone tone)
{
    auto* l = new QLabel(content, parent);
    // Plain text, so markup inside the content is shown as written rather than rendered.
    l->setTextFormat(Qt::PlainText);
    setTone(l, tone);
    return l;
}

QLabel* sectionHeader(const QString& title, QWidget* parent)
{
    auto* header = label(title, parent, Tone::secondary);
    header->setFont(Fonts::semibold(header->font()));
    // A 4-point left inset.
    header->setContentsMargins(4, 0, 0, 0);
    return header;
}

void makeSelectable(QLabel* l) { l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard); }

void setDetail(QLabel* detail, const std::optional<QString>& content, Tone tone)
{
    // With no content the label is hidden and its text is set to empty, not left as it was.
    detail->setVisible(content.has_value());
    detail->setText(ShownText::bounded(content.value_or(QString())));
    setTone(detail, tone);
}

} // namespace OptionLabels
