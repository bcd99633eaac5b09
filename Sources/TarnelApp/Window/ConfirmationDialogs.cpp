#include "TarnelApp/Window/ConfirmationDialogs.h"

#include "TarnelApp/Widgets/Mnemonics.h"
#include "TarnelApp/Widgets/WrappingButton.h"
#include "TarnelApp/Widgets/WrappingText.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>

namespace ConfirmationDialogs {

QString count(qint64 n, const QString& noun)
{
    return QString::number(n) + QLatin1Char(' ') + noun + (n == 1 ? QString() : QStringLiteral("s"));
}

QString discardTitle(const std::optional<QString>& leaving)
{
    return QStringLiteral("Discard unsaved option changes for ") + leaving.value_or(QString()) + QStringLiteral("?");
}

QString discardMessage(int changeCount)
{
    return QString::number(changeCount) + QStringLiteral(" change(s) haven’t been applied.");
}

QString cancelAllTitle(const QString& queue)
{
    return QStringLiteral("Cancel all jobs on ") + queue + QStringLiteral("?");
}

QString cancelAllButton(qint64 jobCount) { return QStringLiteral("Cancel ") + count(jobCount, QStringLiteral("Job")); }

QString cancelAllMessage(const QString& queue)
{
    return QStringLiteral("Runs IPP Cancel-Jobs ") + queue + QStringLiteral(". This can’t be undone.");
}

QString deleteTitle(const QString& queue) { return QStringLiteral("Delete printer ") + queue + QStringLiteral("?"); }

QString deleteButton(const QString& queue) { return QStringLiteral("Delete ") + queue; }

QString deleteMessage(const QString& queue, qint64 jobCount)
{
    if (jobCount < 1) return QStringLiteral("Runs lpadmin -x ") + queue + QStringLiteral(". This can’t be undone.");
    return QStringLiteral("Runs lpadmin -x ") + queue + QStringLiteral(". Its ")
        + count(jobCount, QStringLiteral("active job")) + QStringLiteral(" will be canceled. This can’t be undone.");
}

namespace {

    // The widest a line of a box's button may be before its title wraps:
    // long queue names break instead of widening the box past the screen.
    constexpr int widestButtonLine = 360;

    // The message as given, before it is escaped for the informative label.
    const char* const plainMessage = "plainMessage";

    // Shows the label's text in a wrapping text in its place: words too long
    // for a line break where they must, and what is copied is the text as
    // written.
    void wrapInPlace(QMessageBox* box, const char* labelName, const QString& text, const QString& objectName)
    {
        auto* grid = qobject_cast<QGridLayout*>(box->layout());
        auto* label = box->findChild<QLabel*>(QLatin1String(labelName));
        if (!grid || !label || box->findChild<WrappingText*>(objectName)) return;
        const int index = grid->indexOf(label);
        if (index < 0) return;
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        auto* wrapping = new WrappingText(text, box);
        wrapping->setObjectName(objectName);
        wrapping->setFont(label->font());
        wrapping->setPreferredWidth(480);
        wrapping->setAccessibleName(text);
        label->hide();
        grid->addWidget(wrapping, row, column, rows, columns);
    }

} // namespace

void setText(QMessageBox* box, const QString& text)
{
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
}

void setMessage(QMessageBox* box, const QString& message)
{
    box->setProperty(plainMessage, message);
    // The informative text has no format of its own: text that looks like
    // markup is escaped into markup that shows it as written.
    if (Qt::mightBeRichText(message))
        box->setInformativeText(
            QStringLiteral("<p style=\"white-space: pre-wrap\">") + message.toHtmlEscaped() + QStringLiteral("</p>"));
    else
        box->setInformativeText(message);
}

void widen(QMessageBox* box)
{
    // A message box sizes itself from its texts; a spacer across the bottom
    // of its grid is the one way to set a floor.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(380, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
            grid->columnCount());
    wrapInPlace(box, "qt_msgbox_label", box->text(), QStringLiteral("dialog.text"));
    if (!box->informativeText().isEmpty()) {
        const QVariant given = box->property(plainMessage);
        wrapInPlace(box, "qt_msgbox_informativelabel", given.isValid() ? given.toString() : box->informativeText(),
            QStringLiteral("dialog.message"));
    }
}

QMessageBox* make(QWidget* parent, const QString& objectName, const QString& title, const QString& message,
    const QString& destructive, const QString& keep, std::function<void()> confirmed, std::function<void()> closed)
{
    auto* box = new QMessageBox(parent);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    setText(box, title);
    setMessage(box, message);
    auto* destroy = new WrappingButton(Mnemonics::literal(destructive), widestButtonLine, box);
    box->addButton(destroy, QMessageBox::DestructiveRole);
    destroy->setObjectName(QStringLiteral("confirm"));
    auto* stay = new WrappingButton(Mnemonics::literal(keep), widestButtonLine, box);
    box->addButton(stay, QMessageBox::RejectRole);
    stay->setObjectName(QStringLiteral("keep"));
    box->setEscapeButton(stay);
    widen(box);
    box->setDefaultButton(stay);
    QObject::connect(
        box, &QMessageBox::finished, box, [box, destroy, confirmed = std::move(confirmed), closed = std::move(closed)] {
            if (box->clickedButton() == destroy && confirmed) confirmed();
            if (closed) closed();
        });
    return box;
}

} // namespace ConfirmationDialogs
