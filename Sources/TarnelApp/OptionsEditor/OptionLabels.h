// The labels of the options editor: plain text in one of three tones, and
// the detail lines that show or hide with their text.
#pragma once

#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace OptionLabels {

enum class Tone { primary, secondary, red };

// Paints the widget's text in the tone and sets its "tone" property.
void setTone(QWidget* widget, Tone tone);
// A plain-text label in the tone.
QLabel* label(const QString& content, QWidget* parent, Tone tone = Tone::primary);
void makeSelectable(QLabel* l);
// A section's header: its title in semibold, in the secondary tone.
QLabel* sectionHeader(const QString& title, QWidget* parent);
// Shows the text in the tone, or hides the label when there is none.
void setDetail(QLabel* detail, const std::optional<QString>& content, Tone tone);

} // namespace OptionLabels
