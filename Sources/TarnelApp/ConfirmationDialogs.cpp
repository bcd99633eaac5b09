#include "TarnelApp/ConfirmationDialogs.h"

#include "TarnelApp/Mnemonics.h"
#include "TarnelApp/WrappedLabel.h"

#include <QGridLayout>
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

    // The widest a word of a box's text or button may be before it is
    // broken: long queue names and commands wrap instead of widening the box
    // past the screen.
    constexpr int widestWord = 360;

    QString breakable(const QWidget* widget, const QString& text)
    {
        return WrappedLabel::breakLongWords(text, widget->font(), widestWord);
    }

} // namespace

void setText(QMessageBox* box, const QString& text)
{
    box->setTextFormat(Qt::PlainText);
    box->setText(breakable(box, text));
}

void setMessage(QMessageBox* box, const QString& given)
{
    const QString message = breakable(box, given);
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
    auto* destroy = box->addButton(Mnemonics::literal(breakable(box, destructive)), QMessageBox::DestructiveRole);
    destroy->setObjectName(QStringLiteral("confirm"));
    auto* stay = box->addButton(Mnemonics::literal(breakable(box, keep)), QMessageBox::RejectRole);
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
