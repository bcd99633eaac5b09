// Quitting while a request to cupsd is blocked: the window closes and the
// process can end at once, without waiting for the request to time out. A
// program of its own, since quitting abandons every later request as well.
#include "Support/EnvironmentVariable.h"
#include "Support/FakeServer.h"
#include "TarnelApp/Core/Workers.h"
#include "TarnelApp/TarnelApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTest>
#include <QTimer>

class QuitTests : public QObject {
    Q_OBJECT

private slots:
    void closingTheWindowDuringABlockedRequestEndsPromptly()
    {
        // A peer that accepts and never answers: the first refresh blocks
        // for the whole per-read limit of 15 s.
        TestSupport::FakeServer silent({ { "", true } });
        TestSupport::EnvironmentVariable server("CUPS_SERVER", silent.socketPath());

        QElapsedTimer sinceClose;
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (Workers::ipp()->activeThreadCount() == 0 || silent.requests().empty()) return;
            closer.stop();
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* window = qobject_cast<QMainWindow*>(widget)) {
                    sinceClose.start();
                    window->close();
                }
            }
        });
        closer.start();

        const bool ended = TarnelApp().run();
        QVERIFY(sinceClose.isValid());
        QVERIFY2(sinceClose.elapsed() < 3000, qPrintable(QString::number(sinceClose.elapsed()) + " ms"));
        QVERIFY(ended);
        QCOMPARE(Workers::ipp()->activeThreadCount(), 0);
    }
};

QTEST_MAIN(QuitTests)
#include "QuitTests.moc"
