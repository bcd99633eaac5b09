// Button and menu texts that hold names (queues, drivers) are shown as
// written: Qt would read a "&" in them as a keyboard mnemonic and hide it.
#pragma once

#include <QString>

namespace Mnemonics {

// The text with every "&" doubled, for QAbstractButton and QAction titles.
QString literal(const QString& text);

// What a button or menu shows for a title: "&&" is a "&", a lone "&" marks
// the next letter and is not drawn.
QString shown(const QString& title);

} // namespace Mnemonics
