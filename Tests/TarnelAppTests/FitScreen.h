// The small screens of the window-fit tests: a program of them sets up the
// offscreen platform's one screen before its application starts, at the size
// and scale TARNEL_FIT_SCREEN names ("1366x768@1.5"), else at its own.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace FitScreen {

struct Screen {
    QSize pixels;
    double scale;
};

// The screen TARNEL_FIT_SCREEN names, else `otherwise`.
inline Screen asked(const Screen& otherwise)
{
    const QString asked = qEnvironmentVariable("TARNEL_FIT_SCREEN");
    const QStringList parts = asked.split(QRegularExpression(QStringLiteral("[x@]")));
    if (parts.size() == 3) return { QSize(parts[0].toInt(), parts[1].toInt()), parts[2].toDouble() };
    return otherwise;
}

// Runs the tests of `Tests` in an application on that screen.
template <typename Tests> int run(int argc, char** argv, const Screen& otherwise)
{
    const QTemporaryDir folder;
    if (!folder.isValid()) return 2;
    const QString config = folder.filePath(QStringLiteral("screen.json"));
    {
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 2;
        const Screen screen = asked(otherwise);
        file.write(QStringLiteral(R"({"screens": [{"name": "Small", "x": 0, "y": 0, "width": %1, "height": %2,
            "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                       .arg(screen.pixels.width())
                       .arg(screen.pixels.height())
                       .toUtf8());
        qputenv("QT_SCALE_FACTOR", QByteArray::number(screen.scale));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    int result = 0;
    {
        QApplication application(argc, argv);
        Tests tests;
        result = QTest::qExec(&tests, argc, argv);
    }
    return result;
}

} // namespace FitScreen
