// The window's remembered values (the selection, the detail tab, the jobs
// table's columns), written to the settings file off the GUI thread.
// QSettings writes its file when the object goes, and every QSettings of the
// process waits for a write under way: a slow disk (a network home, a busy
// one) would hold the window at every selection. The values go through here
// instead: written in the order they were asked for by one thread of their
// own, and read from what this run wrote or, once a key, from the file.
// Everything but the writing runs on the GUI thread.
#pragma once

#include <QString>
#include <QVariant>

namespace SettingsWriter {

// Stores `value` under `key`.
void write(const QString& key, const QVariant& value);
// Removes `key`.
void remove(const QString& key);
// What `key` holds: what this run last wrote or removed there, else the
// file's value, read once; an invalid QVariant when there is none.
QVariant value(const QString& key);
// Waits until every write asked for so far is in the file; for the start of
// a window, which reads what the last one wrote.
void flush();
// Flushes, then forgets every value read or written, so that the next
// value() reads the file: for code that writes the file itself.
void forget();

} // namespace SettingsWriter
