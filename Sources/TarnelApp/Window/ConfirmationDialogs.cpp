/*
 * Words the window's confirmations and builds their boxes. The text helpers join fixed wording
 * with Texts::shown for queue names and StatusLine::counted for counts; make assembles a warning
 * box whose two buttons are MultiLineButtons wrapped at widestButtonLine, and ties the box's
 * finished signal to the callbacks.
 */
#include "TarnelApp/Window/ConfirmationDialogs.h"

#include "TarnelApp/Core/StatusLine.h"
#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/Widgets/MessageBoxes.h"
#include "TarnelApp/Widgets/Mnemonics.h"
#include "TarnelApp/Widgets/MultiLineButton.h"
#include "TarnelApp/Widgets/SheetPlacement.h"

#include <QPushButton>

namespace ConfirmationDialogs {

QString discardTitle(const std::optional<QString>& leaving)
{
    return QStringLiteral("Discard unsaved option changes for ") + (leaving ? Texts::shown(*leaving) : QString())
        + QStringLiteral("?");
}

QString discardMessage(int changeCount)
{
    // The count is printed as given: 2 gives "2 change(s) haven’t been applied."
    return QString::number(changeCount) + QStringLiteral(" change(s) haven’t been applied.");
}

QString cancelAllTitle(const QString& queue)
{
    return QStringLiteral("Cancel all jobs on ") + Texts::shown(queue) + QStringLiteral("?");
}

QString cancelAllButton(qint64 jobCount)
{
    return QStringLiteral("Cancel ") + StatusLine::counted(jobCount, QStringLiteral("Job"));
}

QString cancelAllMessage(const QString& queue)
{
    return QStringLiteral("Runs IPP Cancel-Jobs ") + Texts::shown(queue) + QStringLiteral(". This can’t be undone.");
}

QString deleteTitle(const QString& queue)
{
    return QStringLiteral("Delete printer ") + Texts::shown(queue) + QStringLiteral("?");
}

QString deleteButton(const QString& queue) { return QStringLiteral("Delete ") + Texts::shown(queue); }

QString deleteMessage(const QString& queue, qint64 jobCount)
{
    const QString shown = Texts::shown(queue);
    // Zero or negative counts leave out the sentence about jobs; a count of 3 adds it, between the
    // lpadmin command and the warning.
    if (jobCount < 1) return QStringLiteral("Runs lpadmin -x ") + shown + QStringLiteral(". This can’t be undone.");
    return QStringLiteral("Runs lpadmin -x ") + shown + QStringLiteral(". Its ")
        + StatusLine::counted(jobCount, QStringLiteral("active job"))
        + QStringLiteral(" will be canceled. This can’t be undone.");
}

namespace {

    // The widest a line of a box's button may be before its title wraps:
    // long queue names break instead of widening the box past the screen.
    constexpr int widestButtonLine = 360;

} // namespace

QMessageBox* make(QWidget* parent, const QString& objectName, const QString& title, const QString& message,
    const QString& destructive, const QString& keep, std::function<void()> confirmed, std::function<void()> closed)
{
    auto* box = new QMessageBox(parent);
    box->setObjectName(objectName);
    // The box frees itself after closing, so the pointer returned is good only until then.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    MessageBoxes::setText(box, title);
    MessageBoxes::setMessage(box, message);
    auto* destroy = new MultiLineButton(Mnemonics::literal(destructive), widestButtonLine, box);
    // Added to the box, which then owns the button; the keep button below likewise.
    box->addButton(destroy, QMessageBox::DestructiveRole);
    destroy->setObjectName(QStringLiteral("confirm"));
    auto* stay = new MultiLineButton(Mnemonics::literal(keep), widestButtonLine, box);
    box->addButton(stay, QMessageBox::RejectRole);
    stay->setObjectName(QStringLiteral("keep"));
    box->setEscapeButton(stay);
    MessageBoxes::widen(box);
    SheetPlacement::follow(box);
    box->setDefaultButton(stay);
    QObject::connect(
        box, &QMessageBox::finished, box, [box, destroy, confirmed = std::move(confirmed), closed = std::move(closed)] {
            // Escape, the keep button or closing the window leave clickedButton different from
            // destroy, so only the destructive button runs confirmed; empty callbacks are skipped.
            if (box->clickedButton() == destroy && confirmed) confirmed();
            if (closed) closed();
        });
    return box;
}

} // namespace ConfirmationDialogs
