#include "TarnelApp/TarnelApp.h"

#include "TarnelApp/Core/SettingsFiles.h"
#include "TarnelApp/Core/Workers.h"
#include "TarnelApp/Window/ContentView.h"
#include "TarnelApp/Window/DetailScroller.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QThreadPool>

#include <chrono>
#include <cstdio>
#include <cstdlib>

void TarnelApp::paintWithOneHelperThread()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(1);
    pool->setExpiryTimeout(-1);
}

std::unique_ptr<QMainWindow> TarnelApp::body() const
{
    auto window = std::make_unique<QMainWindow>();
    window->setObjectName(QStringLiteral("main"));
    auto* content = new ContentView(window.get());
    window->setCentralWidget(content);
    // The title names the selected queue, else "Tarnel".
    window->setWindowTitle(content->title());
    QObject::connect(content, &ContentView::titleChanged, window.get(), &QMainWindow::setWindowTitle);
    // 980 x 640, on a smaller screen (or at a large scale) as much of it as
    // leaves room for the window's frame and the desktop's panels.
    QSize size(980, 640);
    if (const QScreen* screen = window->screen()) size = size.boundedTo(DetailScroller::windowRoom(screen));
    window->resize(size);
    return window;
}

int TarnelApp::main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnel"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarnel"));
    // The desktop entry and the icon are installed under this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tarnel.Tarnel"));
    // Before the window, which reads its settings as it is made; the names
    // above say which files those are.
    SettingsFiles::avoidUnreadable();
    QApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral("org.tarnel.Tarnel"), QIcon(QStringLiteral(":/desktop/org.tarnel.Tarnel.svg"))));
    if (!TarnelApp().run()) {
        // A tool run is still going. Waiting for it would keep the process
        // alive without its window; the tool, in a session of its own,
        // finishes without us.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}

bool TarnelApp::run() const
{
    {
        const auto window = body();
        window->show();
        QApplication::exec();
    }
    // Requests blocked on a slow or silent cupsd would otherwise hold the
    // process until they time out.
    return Workers::finish(std::chrono::seconds(1));
}
