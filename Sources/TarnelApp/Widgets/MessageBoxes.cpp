#include "TarnelApp/Widgets/MessageBoxes.h"

#include "TarnelApp/Widgets/SelectableText.h"
#include "TarnelApp/Widgets/SheetPlacement.h"
#include "TarnelApp/Widgets/ShownText.h"

#include <QGridLayout>
#include <QLabel>
#include <QTextDocument>

namespace MessageBoxes {

namespace {

    // The message as given, before it is escaped for the informative label.
    const char* const plainMessage = "plainMessage";

    // Shows the label's text in a wrapping text in its place: words too long
    // for a line break where they must, and what is copied is the text as
    // written.
    void wrapInPlace(QMessageBox* box, const char* labelName, const QString& text, const QString& objectName)
    {
        auto* grid = qobject_cast<QGridLayout*>(box->layout());
        auto* label = box->findChild<QLabel*>(QLatin1String(labelName));
        if (!grid || !label || box->findChild<SelectableText*>(objectName)) return;
        const int index = grid->indexOf(label);
        if (index < 0) return;
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        auto* wrapping = new SelectableText(text, box);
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
    box->setText(ShownText::bounded(text));
}

void setMessage(QMessageBox* box, const QString& whole)
{
    // A box shows a page of a longer message, its start and its end, so that
    // it stays on the screen with its buttons.
    const QString message = ShownText::bounded(whole);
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

QMessageBox* openFailure(
    QWidget* parent, const FailureAlert& failure, const QString& objectName, std::function<void()> finished)
{
    auto* box = new QMessageBox(QMessageBox::Warning, failure.title, QString(), QMessageBox::Ok, parent);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    setText(box, failure.title);
    setMessage(box, failure.message);
    widen(box);
    SheetPlacement::follow(box);
    QObject::connect(box, &QMessageBox::finished, parent, std::move(finished));
    box->open();
    return box;
}

} // namespace MessageBoxes
