// The window's settings file is no regular file: the window is made all the
// same, its settings last for the run, and the file is left alone. A program
// of its own, since the settings of the whole process move elsewhere.
#include "AppTestSupport.h"
#include "TarnelApp/Core/SettingsFiles.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Lets a reader stuck on the FIFO go, should the program under test open it,
// so that the failure ends the test instead of hanging it.
class FifoReleaser {
public:
    explicit FifoReleaser(std::string path)
        : thread_([this, path = std::move(path)] {
            const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!done_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (std::chrono::steady_clock::now() < patience) continue;
                // Succeeds only while a reader has it open.
                const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) ::close(fd);
            }
        })
    {
    }
    ~FifoReleaser()
    {
        done_ = true;
        thread_.join();
    }
    FifoReleaser(const FifoReleaser&) = delete;
    FifoReleaser& operator=(const FifoReleaser&) = delete;

private:
    std::atomic<bool> done_ { false };
    std::thread thread_;
};

bool isFifo(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

} // namespace

class SettingsFilesTests : public QObject {
    Q_OBJECT

private slots:
    void aFifoAsTheSettingsFileIsNotRead()
    {
        QTemporaryDir folder;
        AppTestSupport::keepSettingsIn(folder.path().toStdString(), QStringLiteral("SettingsFifo"));
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Tarnel")));
        const QString fifo = folder.path() + QStringLiteral("/Tarnel/SettingsFifo.conf");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const FifoReleaser releaser(QFile::encodeName(fifo).toStdString());

        // As the program's start does, before the window reads its settings.
        QCOMPARE(SettingsFiles::avoidUnreadable(), std::optional<QString>(fifo));
        const auto window = TarnelApp().body();
        QVERIFY(window);
        QVERIFY(QSettings().fileName() != fifo);
        // What the window remembers lasts for the run; the FIFO stays.
        QSettings().setValue(QStringLiteral("detailTab"), QStringLiteral("options"));
        QCOMPARE(QSettings().value(QStringLiteral("detailTab")).toString(), QStringLiteral("options"));
        QVERIFY(isFifo(fifo));
    }
};

QTEST_MAIN(SettingsFilesTests)
#include "SettingsFilesTests.moc"
