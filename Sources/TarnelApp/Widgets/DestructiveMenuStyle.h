// Draws the entries of a menu whose "destructive" property is true in red,
// as the platform marks entries that delete or cancel.
#pragma once

#include <QProxyStyle>

class QMenu;

class DestructiveMenuStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Gives the menu this style; the style lives as long as the menu.
    static void install(QMenu* menu);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;

private:
    DestructiveMenuStyle() = default;
};
