/*
 * Makes sure no settings file that QSettings would read can block the program by being a FIFO or a
 * device. readFiles lists the candidate files, and setAside checks them in order and, at the first
 * one that exists but is no regular file, points every QSettings path at a temporary folder.
 * avoidUnreadable runs setAside only once, through a static, so the redirect and its warning
 * happen at most once per run.
 */
#include "TarnelApp/Core/SettingsFiles.h"

#include "DudiVed/Base/RegularFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

namespace {

Q_LOGGING_CATEGORY(settingsLog, "org.tarnel.Tarnel.settings")

// The files QSettings reads for this program: the application's and the
// organization's, in the user's folder and in the system's.
QStringList readFiles()
{
    // The user's writable folder comes first, then the standard locations, which begin with it,
    // then Qt's settings path; removeDuplicates keeps the first copy of each.
    QStringList folders { QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) };
    folders += QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    folders << QLibraryInfo::path(QLibraryInfo::SettingsPath);
    folders.removeDuplicates();
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    QStringList files;
    for (const QString& folder : folders) {
        // An empty location would give a path under the root folder, so it is skipped.
        if (folder.isEmpty()) continue;
        files << folder + QLatin1Char('/') + organization + QLatin1Char('/') + application + QStringLiteral(".conf")
              << folder + QLatin1Char('/') + organization + QStringLiteral(".conf");
    }
    return files;
}

std::optional<QString> setAside()
{
    for (const QString& file : readFiles()) {
        // Gives a description only for a path that exists as something other than a regular file;
        // a missing or regular file is passed over.
        const auto kind = DudiVed::RegularFile::otherKind(QFile::encodeName(file).toStdString());
        if (!kind) continue;
        // Removed when the program ends.
        static const QTemporaryDir folder;
        // All four format and scope pairs are redirected, so no QSettings of this run reaches the
        // original folders.
        for (const auto format : { QSettings::NativeFormat, QSettings::IniFormat }) {
            for (const auto scope : { QSettings::UserScope, QSettings::SystemScope })
                QSettings::setPath(format, scope, folder.path());
        }
        qCWarning(settingsLog, "the settings file %s is %s, not a regular file: settings are not kept this time",
            qUtf8Printable(file), kind->c_str());
        return file;
    }
    return std::nullopt;
}

} // namespace

namespace SettingsFiles {

std::optional<QString> avoidUnreadable()
{
    static const std::optional<QString> file = setAside();
    return file;
}

} // namespace SettingsFiles
