/*
 * Shows one row's state as a fixed 16 × 16 glyph. setStatus picks a symbol name, tooltip and
 * accessible name from the optional status and the pending flag, keeps the symbol as a dynamic
 * "symbol" property and shows the spinner only while applying. paintEvent reads that property back
 * and draws either a dot or the named icon.
 */
#include "TarnelApp/OptionsEditor/StatusIndicator.h"

#include "TarnelApp/Widgets/Symbols.h"

#include <QPainter>
#include <QTextDocument>

using namespace DudiVed;

StatusIndicator::StatusIndicator(QWidget* parent)
    : QWidget(parent)
    , spinner_(new Spinner(12, this))
{
    setFixedSize(16, 16);
    // The 12-point spinner at (2, 2) leaves 2 points on each side of the 16-point box, so it sits
    // centred.
    spinner_->move(2, 2);
    spinner_->hide();
    // With no status and nothing pending, the symbol property becomes an empty string, so
    // paintEvent draws nothing until a status arrives.
    setStatus(std::nullopt, false);
}

void StatusIndicator::setStatus(const std::optional<OptionsModel::RowStatus>& status, bool pending)
{
    status_ = status;
    pending_ = pending;
    QString symbol;
    QString help;
    QString accessible;
    if (status && status->isApplied()) {
        symbol = QStringLiteral("checkmark.circle.fill");
        help = QStringLiteral("Applied and verified");
        accessible = QStringLiteral("Applied");
    } else if (status && status->isFailed()) {
        symbol = QStringLiteral("xmark.circle.fill");
        help = status->text.value_or(QString());
        accessible = QStringLiteral("Not applied: ") + help;
    } else if (status) {
        accessible = QStringLiteral("Applying");
    } else if (pending) {
        symbol = QStringLiteral("circle.fill");
        help = QStringLiteral("Unsaved change");
        accessible = help;
    }
    setProperty("symbol", symbol);
    // A tooltip reads text that looks like markup as markup; a reason is
    // shown as written.
    setToolTip(Qt::mightBeRichText(help)
            ? QStringLiteral("<p style=\"white-space: pre-wrap\">") + help.toHtmlEscaped() + QStringLiteral("</p>")
            : help);
    setAccessibleName(accessible);
    spinner_->setVisible(status && status->isApplying());
    update();
}

void StatusIndicator::paintEvent(QPaintEvent*)
{
    const QString symbol = property("symbol").toString();
    if (symbol.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (symbol == QStringLiteral("circle.fill")) {
        // A 6-point dot in the accent colour.
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Highlight));
        painter.drawEllipse(QRectF(5, 5, 6, 6));
        return;
    }
    painter.drawPixmap(0, 0, Symbols::icon(symbol).pixmap(16, 16));
}
