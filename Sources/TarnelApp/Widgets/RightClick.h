// A right-click on a row of an item view opens the row's menu and nothing
// else: the view's selection stays as it was, so the click neither switches
// what the window shows nor asks about unsaved edits.
#pragma once

class QAbstractItemView;

namespace RightClick {

// Keeps right-button presses from reaching the view's selection; the context
// menu request still arrives.
void keepsSelection(QAbstractItemView* view);

} // namespace RightClick
