// Symbol names ("pause.circle", ...) are kept as data throughout the app; this
// table turns them into icons: the desktop theme's icon where it has one, else
// a small painted stand-in. Widgets carry their symbol name in the "symbol"
// property, so tests can read what they show.
#pragma once

#include <QIcon>
#include <QString>

class QWidget;
class QAction;

namespace Symbols {

// The installed freedesktop icon that stands for a symbol, or an empty text
// when the theme has none.
QString themeName(const QString& symbol);
// The icon bundled with the application for a symbol, or an empty text.
QString bundledPath(const QString& symbol);
// The bundled icon, else the theme's, else a painted stand-in.
QIcon icon(const QString& symbol);
// Sets the icon and records the symbol name in the "symbol" property.
void apply(QWidget* widget, const QString& symbol);
void apply(QAction* action, const QString& symbol);

} // namespace Symbols
