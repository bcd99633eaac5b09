// Every sheet and dialog the window opens, on small screens: 1024 x 600 at
// scale 1 (or the screen TARNEL_FIT_SCREEN names, "1366x768@1.5"; ctest
// runs it at 1.25 and 1.5 as well), in the light palette and a dark one.
// Each, at its first opening and the next, lies with its whole frame within
// the screen's available area, and its buttons are in sight; where the
// desktop frames windows, the placement counts the title bar as part of the
// sheet.
#include "AppTestSupport.h"
#include "FitScreen.h"
#include "GuiThreadGuard.h"
#include "Support/PrivateCupsd.h"
#include "TarnelApp/OptionsEditor/ApplyOptionsSheet.h"
#include "TarnelApp/OptionsEditor/OptionsModel.h"
#include "TarnelApp/Sheets/QuickActionModel.h"
#include "TarnelApp/Widgets/SheetPlacement.h"

#include "DudiVed/Queues/QuickActions.h"

#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <optional>

using TestSupport::PrivateCupsd;
using namespace AppTestSupport;

namespace {

QString describe(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The screen without TARNEL_FIT_SCREEN.
const FitScreen::Screen defaultScreen { QSize(1024, 600), 1 };

DudiVed::QuickAction quickAction(const char* id)
{
    const auto found = DudiVed::QuickAction::named(id);
    if (!found) qFatal("no quick action %s", id);
    return *found;
}

// A sheet's buttons, by object name, that must be in sight.
struct OpenedSheet {
    QWidget* sheet = nullptr;
    QStringList buttons;
};

} // namespace

class SheetFitTests : public QObject {
    Q_OBJECT

    // The window's pictures carry the screen and the palette in their names.
    QString pictureName(const QString& what) const
    {
        return what + QStringLiteral("-") + qEnvironmentVariable("TARNEL_FIT_SCREEN", QStringLiteral("1024x600@1"))
            + (dark_ ? QStringLiteral("-dark") : QStringLiteral("-light"));
    }

    // The sheet lies with its frame in the available area, its content within
    // the room the placement gives it, and its buttons in sight.
    void checkFits(const OpenedSheet& opened, const QString& what)
    {
        QWidget* sheet = opened.sheet;
        QVERIFY2(sheet && sheet->isVisible(), qPrintable(what));
        settleLayout();
        QCoreApplication::processEvents();
        const QRect area = sheet->screen()->availableGeometry();
        QVERIFY2(area.contains(sheet->frameGeometry()),
            qPrintable(what + ": " + describe(sheet->frameGeometry()) + " on " + describe(area)));
        const QSize room = SheetPlacement::room(sheet);
        QVERIFY2(sheet->width() <= room.width() && sheet->height() <= room.height(),
            qPrintable(what + ": " + describe(sheet->geometry())));
        for (const QString& name : opened.buttons) {
            auto* button = sheet->findChild<QPushButton*>(name);
            QVERIFY2(button, qPrintable(what + ": no " + name));
            if (button->isHidden()) continue;
            QVERIFY2(reachable(button, sheet), qPrintable(what + ": " + name + " out of sight"));
        }
        QVERIFY(grabInto(sheet, pictureName(what)));
        keepScreenPicture(sheet, pictureName(what + QStringLiteral("-screen")));
    }

    // With TARNEL_GRABS naming a folder, keeps there a picture of the screen
    // as it shows the window and the sheet over it, frames in black.
    void keepScreenPicture(QWidget* sheet, const QString& name) const
    {
        const QString folder = qEnvironmentVariable("TARNEL_GRABS");
        if (folder.isEmpty()) return;
        const QRect screen = sheet->screen()->geometry();
        const qreal scale = sheet->devicePixelRatio();
        QImage picture((QSizeF(screen.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(scale);
        picture.fill(Qt::darkGray);
        QPainter painter(&picture);
        for (QWidget* shown : { static_cast<QWidget*>(window_->main.get()), sheet }) {
            painter.fillRect(shown->frameGeometry().translated(-screen.topLeft()), Qt::black);
            painter.drawPixmap(shown->geometry().topLeft() - screen.topLeft(), shown->grab());
        }
        painter.end();
        QVERIFY(QDir().mkpath(folder) && picture.save(folder + QStringLiteral("/") + name + QStringLiteral(".png")));
    }

    // Opens the sheet `open` makes twice, checking each opening.
    void twice(const QString& what, const std::function<OpenedSheet()>& open)
    {
        for (int opening = 1; opening <= 2; ++opening) {
            const OpenedSheet opened = open();
            checkFits(opened, what + QStringLiteral("-") + QString::number(opening));
            if (QTest::currentTestFailed()) return;
            QPointer<QWidget> sheet(opened.sheet);
            QTest::keyClick(sheet, Qt::Key_Escape);
            QTRY_VERIFY(!sheet || !sheet->isVisible());
        }
    }

    template <typename Sheet> Sheet* waitForSheet(const QString& name) const
    {
        Sheet* sheet = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                sheet = named<Sheet>(window_->content, name);
                return sheet && sheet->isVisible();
            },
            cupsTimeout);
        return shown ? sheet : nullptr;
    }

    // The quick-action sheet of the action on the queue, loaded.
    OpenedSheet quickSheet(const char* id, const QString& queue)
    {
        window_->content->quick(quickAction(id), queue);
        auto* sheet = waitForSheet<QuickActionSheet>(QStringLiteral("quickActionSheet"));
        if (!sheet
            || !QTest::qWaitFor(
                [&] { return sheet->model()->phase() != QuickActionModel::Phase::loading(); }, cupsTimeout))
            return {};
        settle();
        return { sheet, { "quickSheet.cancel", "quickSheet.apply", "quickSheet.clearCode" } };
    }

    OpenedSheet addSheet(bool driverList)
    {
        window_->content->addPrinter();
        auto* sheet = waitForSheet<AddPrinterSheet>(QStringLiteral("addPrinterSheet"));
        if (sheet && driverList) listDrivers(sheet);
        return { sheet, { "addPrinter.cancel", "addPrinter.submit" } };
    }

    OpenedSheet modifySheet()
    {
        window_->content->modify(*printerNamed(window_->store(), "Plain"));
        return { waitForSheet<AddPrinterSheet>(QStringLiteral("addPrinterSheet")),
            { "addPrinter.cancel", "addPrinter.submit" } };
    }

    // The apply confirmation of many manual options on Office: its list
    // is longer than any of these screens.
    OpenedSheet applySheet()
    {
        window_->content->selectFromList(QStringLiteral("Office"));
        window_->content->setDetailTab(DetailTab::options);
        std::shared_ptr<OptionsModel> options;
        const bool loaded = QTest::qWaitFor(
            [&] {
                options = optionsModel(window_->content);
                return options && options->state().has_value();
            },
            cupsTimeout);
        if (!loaded) return {};
        if (!options->hasChanges()) {
            for (int i = 0; i < 40; ++i) {
                options->setCustomEntry(QStringLiteral("Setting%1=Value%1").arg(i));
                options->addCustomEntry();
            }
        }
        QTest::keyClick(part<QPushButton>(window_->content, QStringLiteral("options.apply")), Qt::Key_Space);
        return { waitForSheet<ApplyOptionsSheet>(QStringLiteral("applySheet")),
            { "applySheet.cancel", "applySheet.apply" } };
    }

    OpenedSheet deleteDialog(const QString& queue)
    {
        window_->content->confirmDelete(*printerNamed(window_->store(), queue));
        return { waitForSheet<QMessageBox>(QStringLiteral("deleteDialog")), { "confirm", "keep" } };
    }

    void openEverySheet()
    {
        twice(QStringLiteral("add"), [this] { return addSheet(false); });
        twice(QStringLiteral("add-driver-list"), [this] { return addSheet(true); });
        twice(QStringLiteral("modify"), [this] { return modifySheet(); });
        twice(QStringLiteral("apply"), [this] { return applySheet(); });
        twice(QStringLiteral("quick-color"), [this] { return quickSheet("color", QStringLiteral("Generic")); });
        twice(QStringLiteral("quick-default"), [this] { return quickSheet("default", QStringLiteral("Generic")); });
        twice(QStringLiteral("user-code"), [this] { return quickSheet("usercode", QStringLiteral("Ricoh")); });
        twice(QStringLiteral("user-code-second"), [this] { return quickSheet("usercode", QStringLiteral("Xerox")); });
        twice(QStringLiteral("delete"), [this] { return deleteDialog(QStringLiteral("Plain")); });
    }

private slots:
    void initTestCase()
    {
        keepSettingsIn(folder_.path(), "Tarnel");
        setUpCupsd([](PrivateCupsd& cupsd) {
            cupsd.addQueue("Plain");
            cupsd.addQueueWithPPD("Office", "optionsui-office.ppd");
            cupsd.addQueueWithPPD("Generic", "quick-generic.ppd");
            cupsd.addQueueWithPPD("Ricoh", "quick-ricoh.ppd");
            cupsd.addQueueWithPPD("Xerox", "quick-xerox.ppd");
            // A current user code behind bullets, and Clear Code beside the buttons.
            cupsd.mustRun(DudiVed::CupsTools::lpadminPath,
                { "-p", "Ricoh", "-o", "RIEnableUserCode=True", "-o", "RIUserCode=Custom.4711" });
        });
        const FitScreen::Screen wanted = FitScreen::asked(defaultScreen);
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), wanted.scale);
    }

    void cleanupTestCase() { QCOMPARE(GuiThreadGuard::violations.load(), 0); }

    // The frame goes over the window, inside the area, its title bar first.
    void placementKeepsTheFrameInside_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("over");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("placed");
        const QRect screen(0, 0, 1024, 600);
        const QMargins titleBar(4, 30, 4, 4);
        QTest::newRow("centred over the window")
            << screen << QRect(0, 0, 1000, 560) << QSize(600, 400) << titleBar << QRect(196, 63, 608, 434);
        QTest::newRow("as tall as the room")
            << screen << QRect(0, 0, 1000, 560) << QSize(600, 566) << titleBar << QRect(196, 0, 608, 600);
        QTest::newRow("window near the bottom")
            << screen << QRect(0, 300, 800, 500) << QSize(600, 500) << titleBar << QRect(96, 66, 608, 534);
        QTest::newRow("window off the left")
            << screen << QRect(-400, 0, 600, 560) << QSize(520, 300) << titleBar << QRect(0, 113, 528, 334);
        QTest::newRow("a panel above the area") << QRect(0, 32, 1024, 568) << QRect(0, 32, 1000, 500) << QSize(600, 530)
                                                << titleBar << QRect(196, 32, 608, 564);
        QTest::newRow("larger than the area: the title bar stays")
            << screen << QRect(0, 0, 1000, 560) << QSize(1100, 700) << titleBar << QRect(0, 0, 1108, 734);
        QTest::newRow("no frame") << screen << QRect(100, 100, 400, 300) << QSize(600, 400) << QMargins()
                                  << QRect(0, 50, 600, 400);
    }

    void placementKeepsTheFrameInside()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, over);
        QFETCH(QSize, size);
        QFETCH(QMargins, frame);
        QFETCH(QRect, placed);
        QCOMPARE(SheetPlacement::place(available, over, size, frame), placed);
    }

    void everySheetFitsTheScreen_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void everySheetFitsTheScreen()
    {
        QFETCH(bool, dark);
        std::optional<DarkPalette> palette;
        if (dark) palette.emplace();
        dark_ = dark;
        remember(QString("Ricoh"));
        window_.emplace();
        QTRY_VERIFY_WITH_TIMEOUT(window_->store().hasLoaded(), cupsTimeout);
        // Quick actions need the queues' drivers.
        QTRY_VERIFY_WITH_TIMEOUT(window_->store().drivers().size() == window_->store().printers().size(), cupsTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(
            detailModel(window_->content) && detailModel(window_->content)->printer().has_value(), cupsTimeout);
        settle();
        QVERIFY(grabInto(window_->main.get(), pictureName(QStringLiteral("window-jobs"))));
        openEverySheet();
        QVERIFY(grabInto(window_->main.get(), pictureName(QStringLiteral("window-options"))));
        window_.reset();
    }

private:
    TestSupport::TemporaryDirectory folder_;
    std::optional<ShownWindow> window_;
    bool dark_ = false;
};

// The screen is set up before the application starts.
int main(int argc, char** argv) { return FitScreen::run<SheetFitTests>(argc, argv, defaultScreen); }

#include "SheetFitTests.moc"
