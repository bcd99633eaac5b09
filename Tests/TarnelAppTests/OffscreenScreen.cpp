// Linked into every application test program. Qt's offscreen platform
// starts with a screen of 800 x 600 pixels, smaller than the window's first
// size, so the tests would see a window fitted to that screen rather than the
// window itself. Before main runs, a plain offscreen platform (or none
// chosen) gets a screen of 1280 x 800 at the scale the program runs at: room
// for the whole window, and small enough that sheets and dialogs still meet
// its edges. A platform the caller configured, and a program that sets up its
// own screen in main, keep theirs.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace {

struct OffscreenScreen {
    QTemporaryDir folder;

    OffscreenScreen()
    {
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        if ((!platform.isEmpty() && platform != "offscreen") || !folder.isValid()) return;
        bool valid = false;
        double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&valid);
        if (!valid || scale <= 0) scale = 1;
        QFile file(folder.filePath(QStringLiteral("screen.json")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
        file.write(QStringLiteral(R"({"screens": [{"name": "Tests", "x": 0, "y": 0, "width": %1, "height": %2,
            "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                       .arg(qRound(1280 * scale))
                       .arg(qRound(800 * scale))
                       .toUtf8());
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(file.fileName()));
    }
};

const OffscreenScreen screen;

} // namespace
