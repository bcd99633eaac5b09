/*
 * Answers settings reads on the GUI thread from a cache of what this run read or wrote, and queues
 * every write or removal on the settings worker in order. The file is only read on a key's first
 * lookup.
 */
#include "TarnelApp/Core/SettingsWriter.h"

#include "TarnelApp/Core/Workers.h"

#include <QSettings>

#include <map>

namespace SettingsWriter {

namespace {

    // The values this run read or wrote, by key.
    std::map<QString, QVariant>& known()
    {
        static std::map<QString, QVariant> values;
        return values;
    }

} // namespace

void write(const QString& key, const QVariant& value)
{
    known()[key] = value;
    Workers::run(Workers::settings(), [key, value] { QSettings().setValue(key, value); });
}

void remove(const QString& key)
{
    // A removal is cached as an invalid QVariant, so value() reports none at once, even before the
    // worker has removed the key from the file.
    known()[key] = QVariant();
    Workers::run(Workers::settings(), [key] { QSettings().remove(key); });
}

QVariant value(const QString& key)
{
    auto found = known().find(key);
    if (found == known().end()) found = known().emplace(key, QSettings().value(key)).first;
    return found->second;
}

void flush() { Workers::settings()->waitForDone(); }

void forget()
{
    flush();
    known().clear();
}

} // namespace SettingsWriter
