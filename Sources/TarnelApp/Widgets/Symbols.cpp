/*
 * Turns a symbol name into a QIcon in three tiers: a bundled SVG under :/symbols/ wrapped in an
 * engine that recolours it to the palette's ink each time it is drawn, else the first theme icon
 * among the table's candidates, else a painted circle or triangle with a glyph. Theme lookup first
 * adds the XDG icon folders and a fallback theme, once per process. apply stores the symbol name
 * in a "symbol" property on the widget or action besides setting its icon.
 */
#include "TarnelApp/Widgets/Symbols.h"
#include "TarnelApp/Widgets/Colours.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QStringList>

#include <utility>

namespace Symbols {

namespace {

    // Candidate theme names per symbol, best first. The symbols drawn in
    // Icons/ are not looked up in the theme.
    const QHash<QString, QStringList>& table()
    {
        // Built on first call; a symbol without an entry has no candidates, so themeName returns
        // an empty name for it.
        static const QHash<QString, QStringList> names = {
            { QStringLiteral("checkmark.circle"),
                { QStringLiteral("emblem-default"), QStringLiteral("object-select") } },
            { QStringLiteral("checkmark.circle.fill"),
                { QStringLiteral("emblem-default"), QStringLiteral("object-select") } },
            { QStringLiteral("xmark.circle"), { QStringLiteral("process-stop"), QStringLiteral("dialog-cancel") } },
            { QStringLiteral("xmark.circle.fill"), { QStringLiteral("dialog-error") } },
            { QStringLiteral("exclamationmark.triangle"), { QStringLiteral("dialog-warning") } },
            { QStringLiteral("exclamationmark.triangle.fill"), { QStringLiteral("dialog-warning") } },
            { QStringLiteral("info.circle"), { QStringLiteral("dialog-information") } },
            { QStringLiteral("arrow.right"), { QStringLiteral("go-next") } },
            { QStringLiteral("arrow.right.circle"), { QStringLiteral("go-next") } },
            { QStringLiteral("doc.on.doc"), { QStringLiteral("edit-copy") } },
            { QStringLiteral("doc.text"), { QStringLiteral("text-x-generic") } },
            { QStringLiteral("doc.text.magnifyingglass"),
                { QStringLiteral("document-properties"), QStringLiteral("edit-find") } },
            { QStringLiteral("magnifyingglass"), { QStringLiteral("edit-find"), QStringLiteral("system-search") } },
            { QStringLiteral("star"), { QStringLiteral("non-starred") } },
            { QStringLiteral("star.fill"), { QStringLiteral("starred") } },
            { QStringLiteral("plus"), { QStringLiteral("list-add") } },
            { QStringLiteral("minus.circle"), { QStringLiteral("list-remove") } },
            { QStringLiteral("printer"), { QStringLiteral("printer") } },
            { QStringLiteral("trash"), { QStringLiteral("user-trash"), QStringLiteral("edit-delete") } },
            { QStringLiteral("folder"), { QStringLiteral("folder") } },
            { QStringLiteral("nosign"), { QStringLiteral("action-unavailable"), QStringLiteral("process-stop") } },
            { QStringLiteral("circle.lefthalf.filled"),
                { QStringLiteral("applications-graphics"), QStringLiteral("preferences-color") } },
            { QStringLiteral("paintpalette"),
                { QStringLiteral("applications-graphics"), QStringLiteral("preferences-color") } },
            { QStringLiteral("person.badge.key"), { QStringLiteral("dialog-password") } },
            { QStringLiteral("arrow.up.left.and.arrow.down.right"), { QStringLiteral("zoom-fit-best") } },
            { QStringLiteral("slider.horizontal.3"), { QStringLiteral("preferences-system") } },
        };
        return names;
    }

    // Desktops without an icon theme of their own (a bare X server, the
    // offscreen platform) still get the installed Adwaita icons.
    void useInstalledTheme()
    {
        // The lambda runs once, through the static initialiser; later calls only read done.
        static const bool done = [] {
            // Platform plugins without a desktop theme (a bare X server, the
            // offscreen platform) look only in Qt's resources: add the XDG icon
            // folders and use the installed Adwaita theme.
            QStringList paths = QIcon::themeSearchPaths();
            QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
            // Uses the XDG base directory default when the variable is unset or empty.
            if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
            for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
                const QString icons = dir + QStringLiteral("/icons");
                // One icons folder per data folder, skipping empty entries and folders already
                // searched so repeated calls add no duplicates.
                if (!paths.contains(icons)) paths << icons;
            }
            QIcon::setThemeSearchPaths(paths);
            // Only an empty or hicolor theme is replaced; a theme the desktop chose is kept.
            if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
                QIcon::setThemeName(QStringLiteral("Adwaita"));
            if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
                QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
            return true;
        }();
        (void)done;
    }

    // A plain painted icon for symbols the theme lacks: a circle or triangle
    // in the symbol's colour with a short glyph.
    QIcon painted(const QString& symbol)
    {
        // The colour for symbols that set none of their own: pause, play, arrows, plus, minus and
        // the rest.
        QColor colour(0x55, 0x55, 0x55);
        QString glyph;
        // Prefixes are tested in order, so "checkmark.circle.fill" takes the checkmark branch and
        // "arrow.right.circle" gets the play glyph.
        if (symbol.startsWith(QLatin1String("checkmark"))) {
            colour = QColor(0x2e, 0x9d, 0x3a);
            glyph = QStringLiteral("✓");
        } else if (symbol.startsWith(QLatin1String("xmark"))) {
            colour = Colours::red;
            glyph = QStringLiteral("✕");
        } else if (symbol.startsWith(QLatin1String("exclamationmark"))) {
            colour = QColor(0xe0, 0x9b, 0x00);
            glyph = QStringLiteral("!");
        } else if (symbol.startsWith(QLatin1String("pause"))) {
            glyph = QStringLiteral("‖");
        } else if (symbol.startsWith(QLatin1String("play")) || symbol.startsWith(QLatin1String("arrow.right"))) {
            glyph = QStringLiteral("▶");
        } else if (symbol.startsWith(QLatin1String("info"))) {
            colour = QColor(0x1f, 0x6f, 0xd0);
            glyph = QStringLiteral("i");
        } else if (symbol == QLatin1String("star.fill")) {
            colour = QColor(0xe0, 0xa8, 0x00);
            glyph = QStringLiteral("★");
        } else if (symbol == QLatin1String("plus")) {
            glyph = QStringLiteral("+");
        } else if (symbol.startsWith(QLatin1String("minus"))) {
            glyph = QStringLiteral("−");
        } else if (symbol == QLatin1String("arrow.clockwise")) {
            glyph = QStringLiteral("↻");
        } else if (symbol == QLatin1String("circle.fill")) {
            glyph = QString();
        } else {
            // Any other symbol shows its first letter in capitals ("folder" gives "F"); an empty
            // name gives no glyph, only the circle.
            glyph = symbol.left(1).toUpper();
        }
        // A 32×32 transparent source, so only the shape shows; QIcon scales it for other sizes.
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        if (symbol.startsWith(QLatin1String("exclamationmark"))) {
            QPainterPath triangle;
            // A triangle with its apex at the top centre and its base near the bottom edge.
            triangle.moveTo(16, 2);
            triangle.lineTo(30, 29);
            triangle.lineTo(2, 29);
            triangle.closeSubpath();
            painter.fillPath(triangle, colour);
        } else {
            painter.setBrush(colour);
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QRectF(2, 2, 28, 28));
        }
        if (!glyph.isEmpty()) {
            painter.setPen(Qt::white);
            QFont font = painter.font();
            font.setPixelSize(18);
            font.setBold(true);
            painter.setFont(font);
            painter.drawText(QRectF(0, 2, 32, 30), Qt::AlignCenter, glyph);
        }
        return QIcon(pixmap);
    }

    // A one-colour symbol drawn in the ink of the application's palette at the
    // moment it is painted: the text colour, the disabled text colour for a
    // disabled control and the highlighted text colour on a selected entry.
    // A palette set later (a dark theme) reaches every symbol already shown.
    class InkEngine : public QIconEngine {
    public:
        // Keeps the symbol name, used in the cache key and as iconName, and the bundled icon that
        // supplies only the shape.
        InkEngine(QString symbol, QIcon shape)
            : symbol_(std::move(symbol))
            , shape_(std::move(shape))
        {
        }

        QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
        {
            // The colour is read from the application palette on every call, so a palette change
            // reaches the next paint.
            const QColor colour = ink(QGuiApplication::palette(), mode);
            // Symbol, pixel size, ink as hex RGBA and state all go into the key, so each
            // combination is drawn once and a new palette gives new keys; "trash" at 16×16 in
            // opaque black, Off state, gives tarnel-ink-trash-16x16-ff000000-1.
            const QString key = QStringLiteral("tarnel-ink-%1-%2x%3-%4-%5")
                                    .arg(symbol_)
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(colour.rgba(), 0, 16)
                                    .arg(static_cast<int>(state));
            QPixmap drawn;
            if (QPixmapCache::find(key, &drawn)) return drawn;
            // The shape is always taken in Normal mode, since the mode shows only through the ink
            // colour.
            QImage image = shape_.pixmap(size, QIcon::Normal, state)
                               .toImage()
                               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // A ratio of 1 lets image.rect() cover every pixel when filled; paint sets the real
            // ratio on the result.
            image.setDevicePixelRatio(1);
            {
                QPainter painter(&image);
                // SourceIn keeps each pixel's alpha and replaces its colour, so the outline and
                // its antialiasing survive in a single colour.
                painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
                painter.fillRect(image.rect(), colour);
            }
            drawn = QPixmap::fromImage(std::move(image));
            QPixmapCache::insert(key, drawn);
            return drawn;
        }

        void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
        {
            // Drawn at device pixels and then tagged with the ratio, so it fills rect sharply on a
            // high-density screen.
            const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            QPixmap drawn = pixmap(rect.size() * scale, mode, state);
            drawn.setDevicePixelRatio(scale);
            painter->drawPixmap(rect, drawn);
        }

        QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
        {
            // Sizes come from the shape, so layouts see the drawing's own sizes.
            return shape_.actualSize(size, mode, state);
        }

        QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
        {
            return shape_.availableSizes(mode, state);
        }

        QString iconName() override { return symbol_; }
        QString key() const override { return QStringLiteral("TarnelInk"); }
        // A copied QIcon keeps the symbol and shape and recolours the same way.
        QIconEngine* clone() const override { return new InkEngine(symbol_, shape_); }

    private:
        QString symbol_;
        QIcon shape_;
    };

} // namespace

QColor ink(const QPalette& palette, QIcon::Mode mode)
{
    // Disabled uses the disabled WindowText and Selected the active HighlightedText; Normal and
    // Active fall through to the active WindowText.
    switch (mode) {
    case QIcon::Disabled:
        return palette.color(QPalette::Disabled, QPalette::WindowText);
    case QIcon::Selected:
        return palette.color(QPalette::Active, QPalette::HighlightedText);
    case QIcon::Normal:
    case QIcon::Active:
        break;
    }
    return palette.color(QPalette::Active, QPalette::WindowText);
}

// A symbol counts as monochrome exactly when a bundled drawing exists, so icon() recolours every
// bundled drawing.
bool isMonochrome(const QString& symbol) { return !bundledPath(symbol).isEmpty(); }

QString themeName(const QString& symbol)
{
    useInstalledTheme();
    // Candidates are tried in table order and the first the theme has wins.
    for (const QString& name : table().value(symbol)) {
        if (QIcon::hasThemeIcon(name)) return name;
    }
    return QString();
}

QString bundledPath(const QString& symbol)
{
    const QString path = QStringLiteral(":/symbols/") + symbol + QStringLiteral(".svg");
    // The resource must exist, so an absent drawing yields an empty path and icon() moves on to
    // the theme.
    return QFile::exists(path) ? path : QString();
}

QIcon icon(const QString& symbol)
{
    // Our own drawing where the theme's is too faint or means something else;
    // it is one colour, the palette's ink.
    if (isMonochrome(symbol)) return QIcon(new InkEngine(symbol, QIcon(bundledPath(symbol))));
    const QString name = themeName(symbol);
    if (!name.isEmpty()) return QIcon::fromTheme(name);
    // Reached when neither a bundled drawing nor a theme icon exists.
    return painted(symbol);
}

void apply(QWidget* widget, const QString& symbol)
{
    widget->setProperty("symbol", symbol);
    // Widgets other than buttons and labels get only the property.
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setIcon(icon(symbol));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        // A label gets a fixed 16×16 pixmap drawn with the palette of that moment, so unlike a
        // button's icon it does not follow a later palette change.
        label->setPixmap(icon(symbol).pixmap(16, 16));
    }
}

void apply(QAction* action, const QString& symbol)
{
    action->setProperty("symbol", symbol);
    action->setIcon(icon(symbol));
}

} // namespace Symbols
