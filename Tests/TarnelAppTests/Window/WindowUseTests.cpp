// The window as users meet it, at its default and smallest sizes, in a dark
// palette and (run again by ctest) at scale 2: symbols drawn in the
// palette's ink, lines that break between words and never change the text,
// every part in sight at the smallest size, toolbar buttons that keep their
// places, and status lines that stay the action's own.
#include "AppTestSupport.h"
#include "GuiThreadGuard.h"
#include "Support/PrivateCupsd.h"
#include "TarnelApp/Detail/JobsView.h"
#include "TarnelApp/Detail/PrinterDetailView.h"
#include "TarnelApp/OptionsEditor/OptionsModel.h"
#include "TarnelApp/OptionsEditor/OptionsView.h"
#include "TarnelApp/Sheets/AddPrinterModel.h"
#include "TarnelApp/Sheets/AddPrinterSheet.h"
#include "TarnelApp/TarnelApp.h"
#include "TarnelApp/Widgets/Colours.h"
#include "TarnelApp/Widgets/LineClampedLabel.h"
#include "TarnelApp/Widgets/Mnemonics.h"
#include "TarnelApp/Widgets/SelectableText.h"
#include "TarnelApp/Widgets/Symbols.h"
#include "TarnelApp/Widgets/UnavailableView.h"
#include "TarnelApp/Window/ContentView.h"
#include "TarnelApp/Window/Sidebar.h"
#include "TarnelApp/Window/Toolbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QLayout>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <QCoroTask>

#include <optional>

using TestSupport::PrivateCupsd;
using namespace AppTestSupport;

namespace {

// The application's window, shown; by default with its first refresh done
// and the selected queue's pane loaded.
struct Window : ShownWindow {
    explicit Window(bool wait = true)
    {
        if (!wait) return;
        QTRY_VERIFY(content->store().hasLoaded());
        if (content->selection()) {
            QTRY_VERIFY(named<PrinterDetailView>(content, "detailPane"));
            QTRY_VERIFY(detailModel(content)->printer().has_value());
        }
        QTRY_VERIFY(!content->store().isRefreshing());
    }

    QWidget* button(QAction* action) const { return toolbar()->widgetForAction(action); }

    // Resizes the window to the smallest size it allows.
    void shrink() const
    {
        // Narrower, the header's values may take more lines and the floor
        // rise: shrink again until the window rests at it.
        const auto floor = [this] { return main->minimumSizeHint().expandedTo(main->minimumSize()); };
        int settled = 0;
        for (int tries = 0; tries < 12 && settled < 3; ++tries) {
            if (main->size() != floor()) {
                main->resize(floor());
                settled = 0;
            } else {
                ++settled;
            }
            settleLayout();
        }
        QVERIFY(main->size() == floor());
    }
};

// The opaque pixels of an icon drawn at toolbar size, and how many of them
// are near a colour.
struct Ink {
    int opaque = 0;
    int near = 0;
};

Ink ink(const QIcon& icon, QIcon::Mode mode, const QColor& colour)
{
    const QImage image
        = icon.pixmap(QSize(16, 16), qApp->devicePixelRatio(), mode).toImage().convertToFormat(QImage::Format_ARGB32);
    Ink counted;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 200) continue;
            ++counted.opaque;
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                    + std::abs(c.blue() - colour.blue())
                < 40)
                ++counted.near;
        }
    return counted;
}

QIcon shownIcon(QWidget* widget)
{
    auto* button = qobject_cast<QAbstractButton*>(widget);
    return button ? button->icon() : QIcon();
}

// Whether every line but the last of a laid-out text ends where a line may
// break between words: after a blank (dropped), a hyphen, a slash or a comma.
// A last line that ends in "…" stands for the rest of the text.
bool breaksBetweenWords(QStringList lines, const QString& text)
{
    const bool cut = !lines.isEmpty() && lines.last().endsWith(QStringLiteral("…"));
    if (cut) lines.last().chop(1);
    QString rebuilt;
    for (int i = 0; i < lines.size(); ++i) {
        rebuilt += lines[i];
        if (i + 1 == lines.size()) break;
        const QChar last = lines[i].isEmpty() ? QChar() : lines[i].back();
        if (last != QLatin1Char('-') && last != QLatin1Char('/') && last != QLatin1Char(','))
            rebuilt += QLatin1Char(' ');
    }
    return cut ? text.startsWith(rebuilt) : rebuilt == text;
}

} // namespace

class WindowUseTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        keepSettingsIn(folder_.path(), "Tarnel");
        GuiThreadGuard::install();
        addQueue("Lab");
        // cupsd flags the missing filter with "cups-missing-filter-warning".
        addQueueWithMissingFilter("Gamma", folder_);
        submit("Lab");
        GuiThreadGuard::TestCodeMayBlock setup;
        PrivateCupsd::shared().pause("Lab");
    }

    void init() { remember(std::nullopt); }

    void cleanupTestCase() { QCOMPARE(GuiThreadGuard::violations.load(), 0); }

    // In a dark palette the one-colour symbols are drawn in the palette's
    // text colour (its disabled colour on disabled controls); coloured ones
    // keep their colours.
    void darkPaletteSymbolsTakeTheTextColour()
    {
        const DarkPalette dark;
        remember(QString("Lab"));
        Window w;
        const QPalette palette = QApplication::palette();
        const QColor text = palette.color(QPalette::WindowText);
        const QColor disabled = palette.color(QPalette::Disabled, QPalette::WindowText);

        const auto drawnIn = [](const QIcon& icon, QIcon::Mode mode, const QColor& colour, const char* what) {
            const Ink counted = ink(icon, mode, colour);
            QVERIFY2(counted.opaque >= 20, what);
            QVERIFY2(counted.near == counted.opaque, what);
        };
        JobsView* jobs = named<PrinterDetailView>(w.content, "detailPane")->jobsView();
        const struct {
            const char* what;
            QWidget* widget;
        } shown[] = {
            { "quick actions", w.toolbar()->findChild<QToolButton*>("toolbar.quickActions") },
            { "pause or resume", w.button(entry(w.toolbar(), "queue.pauseResume")) },
            { "refresh", w.button(named<QAction>(w.content, "refresh")) },
            { "hold", jobs->findChild<QToolButton*>("jobs.hold") },
            { "release", jobs->findChild<QToolButton*>("jobs.release") },
        };
        for (const auto& part : shown) {
            QVERIFY2(part.widget, part.what);
            drawnIn(shownIcon(part.widget), QIcon::Normal, text, part.what);
            drawnIn(shownIcon(part.widget), QIcon::Disabled, disabled, part.what);
        }
        // The row menu's entries as well.
        auto* list = named<SidebarView>(w.content, "sidebar")->list();
        QModelIndex lab;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->model()->index(r, 0).data().toString() == "Lab") lab = list->model()->index(r, 0);
        const QPoint point = list->visualRect(lab).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, list->viewport()->mapToGlobal(point));
        QApplication::sendEvent(list->viewport(), &event);
        QMenu* menu = named<SidebarView>(w.content, "sidebar")->openMenu();
        QVERIFY(menu);
        drawnIn(entry(menu, "queue.pauseResume")->icon(), QIcon::Normal, text, "menu pause or resume");
        for (QAction* action : menu->actions())
            if (action->menu()) drawnIn(action->icon(), QIcon::Normal, text, "menu quick actions");
        QVERIFY(grabInto(menu, "dark-row-menu" + Window::scaleSuffix()));
        menu->close();

        // A coloured symbol stays coloured: the red cross is red.
        const QImage cross = Symbols::icon("xmark.circle.fill").pixmap(16, 16).toImage();
        int red = 0;
        for (int y = 0; y < cross.height(); ++y)
            for (int x = 0; x < cross.width(); ++x) {
                const QColor c = cross.pixelColor(x, y);
                if (c.alpha() > 200 && c.red() > 150 && c.green() < 100) ++red;
            }
        QVERIFY(red > 20);
        w.snapshot("dark-default");
        w.shrink();
        w.snapshot("dark-minimum");
    }

    // The chosen segment of "Jobs | Options" and of "Active | Completed |
    // All" stands 3:1 apart from the others in the light palette and the
    // dark one, read from what the segments paint.
    void chosenSegmentsStandApart_data() { palettes(); }

    void chosenSegmentsStandApart()
    {
        const auto fill = [](QWidget* segment) {
            const QImage image = segment->grab().toImage();
            const qreal scale = image.devicePixelRatio();
            return image.pixelColor(qRound(3 * scale), image.height() / 2);
        };
        QFETCH(bool, darkened);
        std::optional<DarkPalette> dark;
        if (darkened) dark.emplace();
        remember(QString("Lab"));
        Window w;
        JobsView* jobs = named<PrinterDetailView>(w.content, "detailPane")->jobsView();
        std::vector<std::vector<QWidget*>> controls {
            { w.toolbar()->findChild<QWidget*>("tab.jobs"), w.toolbar()->findChild<QWidget*>("tab.options") },
            { jobs->findChild<QWidget*>("jobs.filter.active"), jobs->findChild<QWidget*>("jobs.filter.completed"),
                jobs->findChild<QWidget*>("jobs.filter.all") },
        };
        // And the add sheet's kinds of driver.
        QTest::mouseClick(w.button(w.toolbar()->addPrinterAction()), Qt::LeftButton);
        auto* sheet = named<AddPrinterSheet>(w.content, "addPrinterSheet");
        QVERIFY(sheet);
        std::vector<QWidget*> kinds;
        for (const auto driver : addPrinterModel(w.content)->drivers())
            kinds.push_back(sheet->findChild<QWidget*>("addPrinter.driver." + AddPrinterModel::rawValue(driver)));
        controls.push_back(kinds);
        for (const auto& segments : controls) {
            const auto checked = std::find_if(segments.begin(), segments.end(),
                [](QWidget* segment) { return segment && qobject_cast<QAbstractButton*>(segment)->isChecked(); });
            QVERIFY(checked != segments.end());
            QWidget* chosen = *checked;
            for (QWidget* other : segments) {
                if (other == chosen) continue;
                QVERIFY(other && !qobject_cast<QAbstractButton*>(other)->isChecked());
                const double ratio = Colours::contrast(fill(chosen), fill(other));
                QVERIFY2(ratio >= 3.0,
                    qPrintable(QStringLiteral("%1 against %2: %3:1")
                                   .arg(chosen->objectName(), other->objectName())
                                   .arg(ratio, 0, 'f', 2)));
            }
        }
        // With the keyboard focus, the chosen segment shows a ring that
        // stands 3:1 apart from its fill.
        for (const auto& segments : controls) {
            QWidget* chosen = *std::find_if(segments.begin(), segments.end(),
                [](QWidget* segment) { return qobject_cast<QAbstractButton*>(segment)->isChecked(); });
            // As the keyboard moves the focus.
            chosen->window()->setAttribute(Qt::WA_KeyboardFocusChange);
            chosen->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(chosen->hasFocus());
            const QImage image = chosen->grab().toImage();
            const qreal scale = image.devicePixelRatio();
            const QColor ring = image.pixelColor(qRound(2.5 * scale), image.height() / 2);
            const QColor inside = image.pixelColor(qRound(7 * scale), image.height() / 2);
            const double ratio = Colours::contrast(ring, inside);
            QVERIFY2(ratio >= 3.0,
                qPrintable(QStringLiteral("%1 focused: %2:1").arg(chosen->objectName()).arg(ratio, 0, 'f', 2)));
        }
        w.snapshot(darkened ? "segments-dark" : "segments-light");
        sheet->close();
    }

    // A tool button with the keyboard focus (the toolbar's, the jobs'
    // buttons) shows a ring that stands 3:1 apart from the button's face and
    // from the bar around it, in either palette.
    void focusShowsOnToolButtons_data() { palettes(); }

    void focusShowsOnToolButtons()
    {
        QFETCH(bool, darkened);
        std::optional<DarkPalette> dark;
        if (darkened) dark.emplace();
        remember(QString("Lab"));
        Window w;
        auto* button = w.toolbar()->findChild<QToolButton*>("toolbar.quickActions");
        // As the keyboard moves the focus.
        button->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
        QWidget* bar = button->parentWidget();
        const QImage around = bar->grab().toImage();
        const qreal scale = around.devicePixelRatio();
        const QPoint at = button->mapTo(bar, QPoint(0, 0));
        const int middle = qRound((at.y() + button->height() / 2.0) * scale);
        // The ring lies along the button's edge, two pixels wide.
        const QColor ring = around.pixelColor(qRound((at.x() + 1) * scale), middle);
        const QColor face
            = around.pixelColor(qRound((at.x() + button->width() / 2.0) * scale), qRound((at.y() + 5) * scale));
        const QColor outside = around.pixelColor(qRound((at.x() - 2) * scale), middle);
        for (const QColor& next : { face, outside }) {
            const double ratio = Colours::contrast(ring, next);
            QVERIFY2(ratio >= 3.0,
                qPrintable(QStringLiteral("%1 palette: %2:1").arg(darkened ? "dark" : "light").arg(ratio, 0, 'f', 2)));
        }
    }

    // Secondary texts read 4.5:1 against what they are drawn on, as drawn
    // (a translucent colour over its background), in Qt's light palette, a
    // dark one, and a light and a dark desktop palette whose placeholder
    // colour is fainter than that: the sidebar's heading and second lines,
    // the status line and summary, the header's headings and small print.
    // Body text reads 4.5:1 as well.
    void secondaryTextsAreReadable_data()
    {
        QTest::addColumn<QString>("palette");
        for (const char* name : { "qt", "dark", "faint light", "faint dark" })
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void secondaryTextsAreReadable()
    {
        QFETCH(QString, palette);
        std::optional<DarkPalette> dark;
        if (palette != "qt") dark.emplace();
        if (palette.startsWith("faint")) {
            const bool light = palette == "faint light";
            QPalette faint = light ? QApplication::style()->standardPalette() : QApplication::palette();
            faint.setColor(QPalette::Window, light ? QColor(0xef, 0xf0, 0xf1) : QColor(0x2a, 0x2e, 0x32));
            faint.setColor(QPalette::Base, light ? QColor(0xfc, 0xfc, 0xfc) : QColor(0x1b, 0x1e, 0x20));
            faint.setColor(QPalette::PlaceholderText, light ? QColor(0x88, 0x88, 0x88) : QColor(0x6e, 0x72, 0x76));
            QApplication::setPalette(faint);
        }
        remember(QString("Gamma"));
        Window w;
        w.store().report("Refreshed 2 printers in 3 ms");
        settle();
        // The colour as drawn: over its background where it is translucent.
        const auto drawn = [](const QColor& ink, const QColor& back) {
            const double a = ink.alphaF();
            return QColor::fromRgbF(static_cast<float>(ink.redF() * a + back.redF() * (1 - a)),
                static_cast<float>(ink.greenF() * a + back.greenF() * (1 - a)),
                static_cast<float>(ink.blueF() * a + back.blueF() * (1 - a)));
        };
        const auto ratio
            = [&](const QColor& ink, const QColor& back) { return Colours::contrast(drawn(ink, back), back); };
        const auto readable = [&](const char* name, QPalette::ColorRole back) {
            auto* widget = named<QWidget>(w.content, QLatin1String(name));
            QVERIFY2(widget, name);
            const double r = ratio(widget->palette().color(widget->foregroundRole()), widget->palette().color(back));
            QVERIFY2(r >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(QLatin1String(name)).arg(r, 0, 'f', 2)));
        };
        readable("sidebar.header", QPalette::Window);
        readable("statusLine", QPalette::Window);
        readable("summaryLine", QPalette::Window);
        readable("header.status.title", QPalette::Window);
        readable("header.ppd", QPalette::Base);
        // The rows' second lines, drawn on the sidebar's shade.
        auto* list = named<SidebarView>(w.content, "sidebar")->list();
        const QPalette rows = list->palette();
        QVERIFY(ratio(Colours::secondary(rows), rows.color(QPalette::Window)) >= 4.5);
        QVERIFY(ratio(rows.color(QPalette::WindowText), rows.color(QPalette::Window)) >= 4.5);
        w.snapshot("secondary-" + palette.replace(' ', '-'));
    }

    // Reject Jobs, Cancel All Jobs… and a job's Cancel each show a symbol
    // of their own, and the quick-action sheet's arrow is drawn in the text
    // colour, in either palette.
    void actionsHaveSymbolsOfTheirOwn()
    {
        const QStringList symbols { "nosign", "text.badge.xmark", "xmark.circle", "arrow.right" };
        for (const bool darkened : { false, true }) {
            std::optional<DarkPalette> dark;
            if (darkened) dark.emplace();
            const QColor text = QApplication::palette().color(QPalette::WindowText);
            std::vector<QImage> drawn;
            for (const QString& symbol : symbols) {
                const Ink counted = ink(Symbols::icon(symbol), QIcon::Normal, text);
                QVERIFY2(counted.opaque >= 20 && counted.near == counted.opaque, qPrintable(symbol));
                drawn.push_back(Symbols::icon(symbol).pixmap(16, 16).toImage());
            }
            for (std::size_t a = 0; a < drawn.size(); ++a)
                for (std::size_t b = a + 1; b < drawn.size(); ++b)
                    QVERIFY2(drawn[a] != drawn[b], qPrintable(symbols[int(a)] + " looks like " + symbols[int(b)]));
        }
        remember(QString("Lab"));
        Window w;
        QTRY_VERIFY(w.content->selectedPrinter().has_value());
        JobsView* jobs = named<PrinterDetailView>(w.content, "detailPane")->jobsView();
        QCOMPARE(jobs->findChild<QToolButton*>("jobs.cancel")->property("symbol").toString(), QString("xmark.circle"));
        QCOMPARE(
            named<QAction>(w.content, "queue.cancelAll")->property("symbol").toString(), QString("text.badge.xmark"));
        QCOMPARE(named<QAction>(w.content, "queue.acceptReject")->property("symbol").toString(), QString("nosign"));
    }

    // Lines break between words; inside one only when it alone is wider
    // than the line; and the shown text is the text itself.
    void linesBreakBetweenWords()
    {
        const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        const QFontMetrics metrics(mono);
        const QString reason("cups-missing-filter-warning");
        const int narrow = metrics.horizontalAdvance(reason) - 4;
        const QString path = "/tmp/tarnel-cupsd-AbCdEf/ppd/" + QString(60, 'q') + ".ppd";
        const struct {
            QString text;
            int width;
            int maxLines;
            QString separator;
            QStringList expected;
        } cases[] = {
            // A reason a little too wide for the line breaks after a hyphen.
            { reason, narrow, 4, ", ", { "cups-missing-filter-", "warning" } },
            { "paused, " + reason, narrow, 4, ", ", { "paused,", "cups-missing-filter-", "warning" } },
            { "one two three", metrics.horizontalAdvance("one two") + 2, 0, QString(), { "one two", "three" } },
        };
        for (const auto& c : cases)
            QCOMPARE(LineClampedLabel::lines(c.text, mono, c.width, c.maxLines, c.separator), c.expected);

        // A word alone wider than the line is broken inside, losing nothing.
        const QString word(40, 'w');
        const QStringList broken = LineClampedLabel::lines(word, mono, metrics.horizontalAdvance(word) / 3, 0);
        QVERIFY(broken.size() >= 3);
        QCOMPARE(broken.join(QString()), word);
        // A path cut to two lines: the second line goes on where the first
        // ended, without a blank the path does not have.
        const QStringList cut = LineClampedLabel::lines(path, mono, metrics.horizontalAdvance(path) / 3, 2);
        QCOMPARE(cut.size(), 2);
        QVERIFY2(cut[1].endsWith(QStringLiteral("…")), qPrintable(cut[1]));
        QVERIFY2(!cut[1].contains(' '), qPrintable(cut[1]));
        QVERIFY2(path.startsWith(cut.join(QString()).chopped(1)), qPrintable(cut.join('|')));

        // The header at the default size and at the smallest.
        remember(QString("Gamma"));
        Window w;
        QTRY_VERIFY(detailModel(w.content)->driverFilters().has_value());
        auto* header = named<PrinterDetailView>(w.content, "detailPane")->header();
        auto* reasons = header->findChild<LineClampedLabel*>("header.reasons");
        auto* ppd = header->findChild<LineClampedLabel*>("header.ppd");
        QVERIFY(reasons->fullText().contains(reason));
        for (const bool smallest : { false, true }) {
            if (smallest) w.shrink();
            settleLayout();
            const QStringList lines = reasons->text().split('\n');
            QVERIFY2(breaksBetweenWords(lines, reasons->fullText()), qPrintable(reasons->text()));
            QString shownPath = ppd->text().remove('\n');
            if (shownPath.endsWith(QStringLiteral("…"))) shownPath.chop(1);
            QVERIFY2(ppd->fullText().startsWith(shownPath), qPrintable(ppd->text()));
            w.snapshot(smallest ? "header-minimum" : "header-default");
        }
        // Copying takes the text as written, without the layout's breaks.
        QVERIFY(reasons->text().contains('\n') || ppd->text().contains('\n'));
        for (LineClampedLabel* label : { reasons, ppd }) {
            label->setSelection(0, static_cast<int>(label->text().size()));
            QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QGuiApplication::clipboard()->text(), label->fullText());
            const int cut = static_cast<int>(label->text().indexOf('\n'));
            if (cut < 3) continue;
            label->setSelection(cut - 3, 7);
            QCOMPARE(label->selectedFullText(), label->fullText().mid(cut - 3, 6));
        }
    }

    // A dialog naming a long queue wraps the name without changing it: the
    // title, the text shown and the button read the name as it is.
    void dialogsKeepLongNamesIntact()
    {
        const QString queue = QStringLiteral("Dialog_") + QString(120, 'w');
        addQueue(queue.toStdString());
        Window w;
        auto* list = named<SidebarView>(w.content, "sidebar")->list();
        QModelIndex row;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->model()->index(r, 0).data().toString() == queue) row = list->model()->index(r, 0);
        list->scrollTo(row);
        const QPoint point = list->visualRect(row).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, list->viewport()->mapToGlobal(point));
        QApplication::sendEvent(list->viewport(), &event);
        entry(named<SidebarView>(w.content, "sidebar")->openMenu(), "queue.delete")->trigger();
        QMessageBox* dialog = named<QMessageBox>(w.content, "deleteDialog");
        QVERIFY(dialog && dialog->isVisible());
        QTRY_VERIFY(dialog->width() > 100);
        const QString title = "Delete printer " + queue + "?";
        QCOMPARE(dialog->text(), title);
        auto* shown = dialog->findChild<SelectableText*>("dialog.text");
        QVERIFY(shown && shown->isVisible());
        QCOMPARE(shown->text(), title);
        // It takes more than one line, inside the box.
        QVERIFY(shown->height() > 2 * shown->fontMetrics().height());
        QVERIFY(dialog->rect().contains(QRect(shown->mapTo(dialog, QPoint(0, 0)), shown->size())));
        auto* message = dialog->findChild<SelectableText*>("dialog.message");
        QVERIFY(message);
        QCOMPARE(message->text(), "Runs lpadmin -x " + queue + ". This can’t be undone.");
        auto* confirm = dialog->findChild<QPushButton*>("confirm");
        QCOMPARE(Mnemonics::shown(confirm->text()), "Delete " + queue);
        QCOMPARE(confirm->accessibleName().isEmpty() ? confirm->text() : confirm->accessibleName(), confirm->text());
        QVERIFY(dialog->rect().contains(QRect(confirm->mapTo(dialog, QPoint(0, 0)), confirm->size())));
        QVERIFY(confirm->width() < dialog->width());
        w.snapshot("dialog-long-name");
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!named<QMessageBox>(w.content, "deleteDialog"));
        lpadmin({ "-x", queue.toStdString() });
    }

    // At the smallest size the header's boxes are whole, the options form
    // scrolls up and down only, with the header, and has room for a few rows
    // below its bar, and the add sheet's
    // driver list has no horizontal scroll bar.
    void smallestWindowShowsEverything()
    {
        remember(QString("Gamma"));
        Window w;
        QTRY_VERIFY(detailModel(w.content)->driverFilters().has_value());
        auto* pane = named<PrinterDetailView>(w.content, "detailPane");
        auto* header = pane->header();
        const auto headerWhole = [&] {
            // Each section box inside the header, and nothing below the
            // header reaching into it.
            const QRect inPane(header->mapTo(pane, QPoint(0, 0)), header->size());
            for (QWidget* box : header->findChildren<QWidget*>("sectionBox")) {
                const QRect r(box->mapTo(header, QPoint(0, 0)), box->size());
                if (!header->rect().contains(r)) return false;
            }
            for (QWidget* part :
                { static_cast<QWidget*>(pane->jobsView()), static_cast<QWidget*>(pane->optionsView()) })
                if (part && part->isVisible() && !part->isAncestorOf(header)
                    && part->geometry().top() < inPane.bottom())
                    return false;
            return true;
        };
        w.shrink();
        QVERIFY(headerWhole());
        QVERIFY(reachable(pane->jobsView()->findChild<QWidget*>("jobs.bar"), w.main.get()));
        w.snapshot("minimum-jobs");

        w.content->setDetailTab(DetailTab::options);
        QTRY_VERIFY(optionsModel(w.content) && optionsModel(w.content)->state().has_value());
        w.shrink();
        QVERIFY(headerWhole());
        // The header scrolls with the rows, in the editor's one scroll area.
        auto* form = pane->optionsView()->findChild<QScrollArea*>("options.scroll");
        QVERIFY(form->widget()->isAncestorOf(header));
        QVERIFY(form && form->isVisible());
        settleLayout();
        QVERIFY(!form->horizontalScrollBar()->isVisible());
        QVERIFY2(form->viewport()->height() >= 150, qPrintable(QString::number(form->viewport()->height())));
        QVERIFY(form->widget()->width() >= form->widget()->minimumSizeHint().width());
        const QRect formInMain(form->mapTo(w.main.get(), QPoint(0, 0)), form->size());
        QVERIFY2(w.main->rect().contains(formInMain),
            qPrintable(QStringLiteral("%1,%2 %3x%4")
                           .arg(formInMain.x())
                           .arg(formInMain.y())
                           .arg(formInMain.width())
                           .arg(formInMain.height())));
        w.snapshot("minimum-options");
        w.content->setDetailTab(DetailTab::jobs);

        // The add sheet's driver list.
        QTest::mouseClick(w.button(w.toolbar()->addPrinterAction()), Qt::LeftButton);
        AddPrinterSheet* sheet = named<AddPrinterSheet>(w.content, "addPrinterSheet");
        QVERIFY(sheet);
        QVERIFY(listDrivers(sheet));
        auto* drivers = sheet->findChild<QListView*>("addPrinter.models");
        QTRY_VERIFY(drivers->isVisible() && drivers->model()->rowCount() > 0);
        settleLayout();
        QVERIFY(!drivers->horizontalScrollBar()->isVisible());
        w.snapshot("add-sheet-driver-list");
        sheet->reject();
        QTRY_VERIFY(!addPrinterModel(w.content));
    }

    // Pause/Resume and Accept/Reject show only while a listed queue is
    // selected; then they keep their places and widths whatever the queue's
    // state, and nothing beside them moves.
    void toolbarButtonsKeepTheirPlaces()
    {
        remember(QString("Gamma"));
        Window w(false);
        const auto places = [&] {
            QList<QRect> rects;
            for (QWidget* widget :
                { static_cast<QWidget*>(w.toolbar()->findChild<QToolButton*>("toolbar.quickActions")),
                    w.button(entry(w.toolbar(), "queue.pauseResume")),
                    w.button(entry(w.toolbar(), "queue.acceptReject")), w.button(w.toolbar()->addPrinterAction()),
                    w.button(named<QAction>(w.content, "refresh")) })
                rects << QRect(widget->mapTo(w.main.get(), QPoint(0, 0)), widget->size());
            return rects;
        };
        // Before the first refresh lists the queue: not there. A refresh whose
        // reply is in before the window awaits it lists at once, as on a busy
        // machine.
        if (w.store().printers().empty()) {
            QVERIFY(!w.button(entry(w.toolbar(), "queue.pauseResume"))->isVisible());
            QVERIFY(!w.button(entry(w.toolbar(), "queue.acceptReject"))->isVisible());
        }
        QTRY_VERIFY(named<PrinterDetailView>(w.content, "detailPane"));
        QTRY_VERIFY(!w.store().isRefreshing());
        QTRY_VERIFY(w.button(entry(w.toolbar(), "queue.pauseResume"))->isVisible());
        QVERIFY(w.button(entry(w.toolbar(), "queue.acceptReject"))->isVisible());
        // The pane and the drivers are in, and the toolbar laid out for them.
        settle();
        const QList<QRect> start = places();
        w.snapshot("toolbar-places");

        // Paused and rejecting: other titles, the same places.
        QTest::mouseClick(w.button(entry(w.toolbar(), "queue.pauseResume")), Qt::LeftButton);
        QTRY_COMPARE(entry(w.toolbar(), "queue.pauseResume")->text(), QString("Resume"));
        QTRY_VERIFY(!w.store().isRefreshing());
        QTest::mouseClick(w.button(entry(w.toolbar(), "queue.acceptReject")), Qt::LeftButton);
        QTRY_COMPARE(entry(w.toolbar(), "queue.acceptReject")->text(), QString("Accept Jobs"));
        QTRY_VERIFY(!w.store().isRefreshing());
        settle();
        QCOMPARE(places(), start);
        QCOMPARE(entry(w.toolbar(), "queue.pauseResume")->toolTip(), QString("Resume printing (cupsenable)"));
        QCOMPARE(entry(w.toolbar(), "queue.acceptReject")->toolTip(), QString("Accept new jobs (cupsaccept)"));
        w.snapshot("toolbar-places-stopped");

        // No selection: gone.
        w.content->selectFromList(std::nullopt);
        QVERIFY(!entry(w.toolbar(), "queue.pauseResume")->isVisible());
        QVERIFY(!entry(w.toolbar(), "queue.acceptReject")->isVisible());
        QTRY_VERIFY(!w.button(entry(w.toolbar(), "queue.pauseResume"))->isVisible());
        QVERIFY(!w.button(entry(w.toolbar(), "queue.acceptReject"))->isVisible());
        run("/usr/sbin/cupsenable", { "Gamma" });
        run("/usr/sbin/cupsaccept", { "Gamma" });
    }

    // Failure and destructive texts reach 4.5:1 against their background in
    // the light and the dark palette; a palette changed while the window is
    // open paints every text as a window made under it would.
    void redTextsAreReadableAndFollowThePalette()
    {
        remember(QString("Lab"));
        Window w;
        w.store().report("ERROR: something failed");
        auto* line = named<QWidget>(w.content, "statusLine");
        auto* header = named<QWidget>(w.content, "sidebar.header");
        // The shapes the sheets and menus use: a failure text on a label
        // and on a button (Clear Code), in the status bar's shade.
        auto* button = new QPushButton("Clear Code", w.content);
        Colours::paint(button, Colours::Tone::failure);
        const auto readable = [](QWidget* widget, QPalette::ColorRole text, QPalette::ColorRole back) {
            return Colours::contrast(widget->palette().color(text), widget->palette().color(back));
        };
        const auto measure = [&](const char* palette) {
            QTRY_VERIFY2(readable(line, QPalette::WindowText, QPalette::Window) >= 4.5, palette);
            QTRY_VERIFY2(readable(button, QPalette::ButtonText, QPalette::Button) >= 4.5, palette);
            // The destructive menu entries and form validation texts on the
            // window's and the base colour.
            for (const auto role : { QPalette::Window, QPalette::Base, QPalette::Button }) {
                const QColor back = QApplication::palette().color(role);
                QVERIFY2(Colours::contrast(Colours::failure(back), back) >= 4.5, palette);
            }
        };
        measure("light");
        const QColor lightSecondary = header->palette().color(QPalette::WindowText);
        {
            const DarkPalette dark;
            // As a fresh start under the dark palette paints them.
            Window fresh;
            fresh.store().report("ERROR: something failed");
            auto* freshLine = named<QWidget>(fresh.content, "statusLine");
            auto* freshHeader = named<QWidget>(fresh.content, "sidebar.header");
            QTRY_COMPARE(
                header->palette().color(QPalette::WindowText), freshHeader->palette().color(QPalette::WindowText));
            QVERIFY(header->palette().color(QPalette::WindowText) != lightSecondary);
            QTRY_COMPARE(line->palette().color(QPalette::WindowText), freshLine->palette().color(QPalette::WindowText));
            QTRY_COMPARE(named<QWidget>(w.content, "sidebar")->palette().color(QPalette::Window),
                named<QWidget>(fresh.content, "sidebar")->palette().color(QPalette::Window));
            measure("dark");
            w.snapshot("dark-failure-line");
        }
        QTRY_COMPARE(header->palette().color(QPalette::WindowText), lightSecondary);
        measure("light again");
    }

    // After an add with the Options tab open, the add's line stays over the
    // new queue's options load.
    void addKeepsItsLineOverTheOptionsLoad()
    {
        remember(QString("Lab"), QStringLiteral("options"));
        Window w;
        QTRY_VERIFY(optionsModel(w.content) && optionsModel(w.content)->state().has_value());
        QTest::mouseClick(w.button(w.toolbar()->addPrinterAction()), Qt::LeftButton);
        AddPrinterSheet* sheet = named<AddPrinterSheet>(w.content, "addPrinterSheet");
        QVERIFY(sheet);
        QTest::keyClicks(sheet->findChild<QLineEdit*>("addPrinter.name"), "Fresh");
        QTest::keyClicks(sheet->findChild<QLineEdit*>("addPrinter.deviceURI"), "file:///dev/null");
        auto model = addPrinterModel(w.content);
        model->setDriver(AddPrinterModel::Driver::file);
        model->setPPDFile(QString::fromStdString(TestSupport::supportFile("PPDs/admin-office.ppd")));
        QTest::mouseClick(sheet->findChild<QPushButton*>("addPrinter.submit"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w.content->selection(), std::optional<QString>("Fresh"), cupsTimeout);
        QTRY_VERIFY(named<PrinterDetailView>(w.content, "detailPane")
            && named<PrinterDetailView>(w.content, "detailPane")->optionsView());
        QTRY_VERIFY(optionsModel(w.content) && optionsModel(w.content)->state().has_value());
        settle();
        const QString line = w.store().statusLine();
        QVERIFY2(line.startsWith("Added Fresh in ") && line.endsWith(" verified"), qPrintable(line));
        // Showing the tab again loads with its own line, as ever.
        w.content->setDetailTab(DetailTab::jobs);
        w.content->setDetailTab(DetailTab::options);
        QTRY_VERIFY(w.store().statusLine().startsWith("Loaded "));
        lpadmin({ "-x", "Fresh" });
    }

    // A selected queue deleted outside Tarnel: after Refresh the line is
    // the refresh's own, not a failure of the dropped pane's reload.
    void refreshAfterADeletionElsewhereKeepsItsLine()
    {
        addQueue("Vanishing");
        remember(QString("Vanishing"));
        Window w;
        lpadmin({ "-x", "Vanishing" });
        const qint64 revision = w.store().revision();
        QTest::keyClick(w.main.get(), Qt::Key_R, Qt::ControlModifier);
        QTRY_COMPARE(w.store().revision(), revision + 1);
        QTRY_VERIFY(named<UnavailableView>(w.content, "detailPlaceholder")->isVisible());
        // Whatever reloads the vanished queue has ended by now.
        settle();
        const QString line = w.store().statusLine();
        QVERIFY2(line.startsWith("Refreshed "), qPrintable(line));
        QCOMPARE(w.content->selection(), std::optional<QString>("Vanishing"));
        QVERIFY(!w.store().failure());
    }

private:
    // The rows of a test run in the light palette and in the dark one.
    static void palettes()
    {
        QTest::addColumn<bool>("darkened");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    TestSupport::TemporaryDirectory folder_;
};

QTEST_MAIN(WindowUseTests)
#include "WindowUseTests.moc"
