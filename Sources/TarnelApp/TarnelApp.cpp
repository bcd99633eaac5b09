#include "TarnelApp/TarnelApp.h"

#include "TarnelApp/ContentView.h"

#include <QApplication>
#include <QIcon>

std::unique_ptr<QMainWindow> TarnelApp::body() const
{
    auto window = std::make_unique<QMainWindow>();
    window->setObjectName(QStringLiteral("main"));
    auto* content = new ContentView(window.get());
    window->setCentralWidget(content);
    // The title names the selected queue, else "Tarnel".
    window->setWindowTitle(content->title());
    QObject::connect(content, &ContentView::titleChanged, window.get(), &QMainWindow::setWindowTitle);
    window->resize(980, 640);
    return window;
}

int TarnelApp::main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnel"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarnel"));
    // The desktop entry and the icon are installed under this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tarnel.Tarnel"));
    QApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral("org.tarnel.Tarnel"), QIcon(QStringLiteral(":/desktop/org.tarnel.Tarnel.svg"))));
    TarnelApp app;
    const auto window = app.body();
    window->show();
    application.exec();
    return 0;
}
