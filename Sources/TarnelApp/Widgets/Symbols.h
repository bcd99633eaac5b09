// Symbol names ("pause.circle", ...) are kept as data throughout the app; this
// table turns them into icons: the desktop theme's icon where it has one, else
// a small painted stand-in. Widgets carry their symbol name in the "symbol"
// property, so tests can read what they show.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>

class QWidget;
class QAction;

namespace Symbols {

// The installed freedesktop icon that stands for a symbol, or an empty text
// when the theme has none.
QString themeName(const QString& symbol);
// The icon bundled with the application for a symbol, or an empty text.
QString bundledPath(const QString& symbol);
// The colour a one-colour symbol is drawn in for an icon mode: the palette's
// text colour, its disabled text colour, or the highlighted text colour.
QColor ink(const QPalette& palette, QIcon::Mode mode);
// Whether the symbol is drawn in one colour, the palette's ink (our own
// drawings); coloured symbols keep their colours.
bool isMonochrome(const QString& symbol);
// The bundled icon in the palette's ink, else the theme's, else a painted
// stand-in.
QIcon icon(const QString& symbol);
// Sets the icon and records the symbol name in the "symbol" property.
void apply(QWidget* widget, const QString& symbol);
void apply(QAction* action, const QString& symbol);

} // namespace Symbols
