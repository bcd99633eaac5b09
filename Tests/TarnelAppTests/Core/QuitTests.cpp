// Quitting while a request to cupsd is blocked: the window closes and the
// process can end at once, without waiting for the request to time out. A
// program of its own, since quitting abandons every later request as well.
// The request would block for the per-read limit of 15 s; TarnelApp::run
// gives the pools 1 s to finish, so that it reports nothing running any
// more shows that the request ended well before its limit could end it.
#include "Support/EnvironmentVariable.h"
#include "Support/FakeServer.h"
#include "TarnelApp/Core/Workers.h"
#include "TarnelApp/TarnelApp.h"

#include <QApplication>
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

        bool closed = false;
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (Workers::ipp()->activeThreadCount() == 0 || silent.requests().empty()) return;
            closer.stop();
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* window = qobject_cast<QMainWindow*>(widget)) {
                    closed = true;
                    window->close();
                }
            }
        });
        closer.start();

        const bool ended = TarnelApp().run();
        QVERIFY(closed);
        QVERIFY(ended);
        QCOMPARE(Workers::ipp()->activeThreadCount(), 0);
        // The blocked request let go of its connection.
        QVERIFY(silent.waitForClientCloses(1));
    }
};

QTEST_MAIN(QuitTests)
#include "QuitTests.moc"
