// Context menus of item views from the keyboard: Shift+F10, as on keyboards
// without a Menu key, and the Menu key itself open the view's menu for its
// current row, placed at that row rather than wherever the mouse happens to
// be.
#pragma once

class QAbstractItemView;

namespace MenuKey {

// The view's customContextMenuRequested then also fires for Shift+F10 and the
// Menu key, with a point on the current row (in viewport coordinates), or a
// point on no row when there is no current row.
void opensContextMenu(QAbstractItemView* view);

} // namespace MenuKey
