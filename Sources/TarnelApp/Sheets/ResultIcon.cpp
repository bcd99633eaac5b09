/*
 * Shows one setting's verdict in a fixed 14 × 14 box: setVerdict picks a check or cross pixmap, or
 * turns on the child spinner, and paintEvent draws that pixmap across the whole box, leaving it
 * empty when none is chosen.
 */
#include "TarnelApp/Sheets/ResultIcon.h"

#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/Widgets/Spinner.h"
#include "TarnelApp/Widgets/Symbols.h"

#include <QPainter>

using DudiVed::OptionReadBack;
using Texts::fromUtf8;

ResultIcon::ResultIcon(QWidget* parent)
    : QWidget(parent)
    , spinner_(new Spinner(14, this))
{
    setFixedSize(14, 14);
    spinner_->hide();
    // The "symbol" and "spinning" properties mirror what is shown, so tests can read it.
    setProperty("symbol", QString());
    setProperty("spinning", false);
}

void ResultIcon::setVerdict(const std::optional<OptionReadBack>& verdict, bool running)
{
    QString symbol;
    QString help;
    if (verdict) {
        symbol = verdict->applied ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill");
        if (verdict->reason) help = fromUtf8(*verdict->reason);
    }
    // A verdict outranks running: the spinner shows only while no read-back exists.
    const bool spinning = !verdict && running;
    setProperty("symbol", symbol);
    setProperty("spinning", spinning);
    setToolTip(help);
    icon_ = symbol.isEmpty() ? QPixmap() : Symbols::icon(symbol).pixmap(14, 14);
    spinner_->setVisible(spinning);
    update();
}

void ResultIcon::paintEvent(QPaintEvent*)
{
    if (icon_.isNull()) return;
    QPainter painter(this);
    painter.drawPixmap(rect(), icon_);
}
