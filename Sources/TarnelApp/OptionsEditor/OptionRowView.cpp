/*
 * Draws one row of the options editor for an OptionRow: a label column with the title, the key and
 * a detail line, and a value column with a control and a status indicator. makeControl picks a
 * combo box, a check box, a line edit or a read-only label from the row's control kind. The
 * controls' handlers write user edits into the OptionsModel through set or setFieldText. refresh
 * only reads the value, typed text, row status and pending set back from the model and brings the
 * control and the detail line in line with them. PickerEntries supplies the combo box's titles and
 * keyword tags.
 */
#include "TarnelApp/OptionsEditor/OptionRowView.h"

#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/OptionsEditor/OptionLabels.h"
#include "TarnelApp/Widgets/Fonts.h"
#include "TarnelApp/Widgets/WheelGuard.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace DudiVed;
using namespace OptionLabels;

namespace {

using Fonts::monospaced;
using Texts::fromUtf8;
using Texts::shown;

} // namespace

// A picker's entries, (title, tag) each: one list the picker reads, without
// an item object per choice.
class PickerEntries : public QAbstractListModel {
public:
    using Entry = std::pair<QString, QString>;
    using QAbstractListModel::QAbstractListModel;

    const std::vector<Entry>& entries() const { return entries_; }
    void setEntries(std::vector<Entry> entries)
    {
        // An equal list leaves the model alone, so the combo box keeps its index and no reset is
        // sent.
        if (entries == entries_) return;
        beginResetModel();
        entries_ = std::move(entries);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A flat list: only the invisible root has rows.
        return parent.isValid() ? 0 : static_cast<int>(entries_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // An invalid index or a row beyond the list gives an empty variant.
        if (!index.isValid() || static_cast<std::size_t>(index.row()) >= entries_.size()) return {};
        const Entry& entry = entries_[static_cast<std::size_t>(index.row())];
        // The title serves for display, editing and accessibility; the keyword tag is read under
        // UserRole.
        if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::AccessibleTextRole) return entry.first;
        if (role == Qt::UserRole) return entry.second;
        return {};
    }

private:
    std::vector<Entry> entries_;
};

OptionRowView::OptionRowView(OptionsModel* model, OptionRow row, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , row_(std::move(row))
{
    // The object name is made from the option's key, so each row can be found by its key.
    setObjectName(QStringLiteral("optionRow.") + fromUtf8(row_.key));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(12);

    // The label column takes the spare width; the value column keeps its natural size.
    layout->addLayout(labelColumn(), 1);
    layout->addWidget(buildValueColumn(), 0, Qt::AlignVCenter);
    // Fills the controls and the detail line from the model right away.
    refresh();
}

QLayout* OptionRowView::labelColumn()
{
    auto* labels = new QVBoxLayout;
    labels->setSpacing(1);
    // Texts from the PPD are shown as names are: nothing in them can
    // reorder the text around them.
    title_ = label(shown(row_.label), this);
    title_->setObjectName(QStringLiteral("title"));
    title_->setWordWrap(true);
    QString keyLine = shown(row_.key);
    if (const CustomField* field = row_.control.customField())
        keyLine += QStringLiteral(" · ") + fromUtf8(field->hint());
    key_ = label(keyLine, this, Tone::secondary);
    key_->setObjectName(QStringLiteral("key"));
    key_->setFont(monospaced());
    makeSelectable(key_);
    detail_ = label(QString(), this, Tone::secondary);
    detail_->setObjectName(QStringLiteral("detail"));
    detail_->setWordWrap(true);
    // Hidden until refresh finds a detail to show.
    detail_->hide();
    labels->addWidget(title_);
    labels->addWidget(key_);
    labels->addWidget(detail_);
    return labels;
}

QWidget* OptionRowView::buildValueColumn()
{
    valueColumn_ = new QWidget(this);
    valueColumn_->setObjectName(QStringLiteral("valueColumn"));
    auto* values = new QHBoxLayout(valueColumn_);
    values->setContentsMargins(0, 0, 0, 0);
    values->setSpacing(8);
    control_ = makeControl();
    control_->setObjectName(QStringLiteral("option.") + fromUtf8(row_.key));
    // The control is announced by the option's label.
    control_->setAccessibleName(shown(row_.label));
    values->addWidget(control_);
    indicator_ = new StatusIndicator(valueColumn_);
    indicator_->setObjectName(QStringLiteral("status"));
    values->addWidget(indicator_);
    return valueColumn_;
}

QWidget* OptionRowView::makeControl()
{
    // Checked in the order picker, toggle, custom field; any other kind gets a read-only
    // monospaced label.
    if (row_.control.is<OptionControl::Picker>()) {
        auto* picker = new QComboBox(valueColumn_);
        entries_ = new PickerEntries(picker);
        picker->setModel(entries_);
        WheelGuard::guard(picker);
        // The combo box is sized to its longest entry and does not stretch.
        picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // activated fires only on a user's choice, not when refresh sets the index.
        connect(picker, &QComboBox::activated, this, [this](int index) {
            const auto& entries = entries_->entries();
            if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) return;
            // Choosing the entry already shown is no new selection: it must
            // not turn a missing value ("Not set") into an empty one to send,
            // nor clear the row's last outcome.
            const QString tag = entries[static_cast<std::size_t>(index)].second;
            if (tag == model_->value(row_).value_or(QString())) return;
            model_->set(row_, tag);
        });
        return picker;
    }
    if (const auto* toggle = row_.control.as<OptionControl::Toggle>()) {
        auto* box = new QCheckBox(valueColumn_);
        box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        const QString on = fromUtf8(toggle->on);
        const QString off = fromUtf8(toggle->off);
        connect(
            box, &QCheckBox::clicked, this, [this, on, off](bool checked) { model_->set(row_, checked ? on : off); });
        return box;
    }
    if (const CustomField* field = row_.control.customField()) {
        auto* edit = new QLineEdit(valueColumn_);
        // A secret field hides what is typed.
        edit->setEchoMode(field->isSecret() ? QLineEdit::Password : QLineEdit::Normal);
        edit->setFixedWidth(field->isNumeric() ? 110 : 200);
        // The field's first choice, if it has any, is shown as the placeholder.
        edit->setPlaceholderText(field->choices.empty() ? QString() : shown(field->choices.front()));
        connect(
            edit, &QLineEdit::textEdited, this, [this](const QString& typed) { model_->setFieldText(typed, row_); });
        return edit;
    }
    auto* value = label(QString(), valueColumn_, Tone::secondary);
    value->setFont(monospaced());
    makeSelectable(value);
    return value;
}

void OptionRowView::refreshPicker(const std::optional<QString>& value)
{
    const auto* picker = row_.control.as<OptionControl::Picker>();
    // This cast relies on makeControl having built a QComboBox for every picker row.
    auto* combo = static_cast<QComboBox*>(control_);
    const QString current = value.value_or(QString());
    std::vector<std::pair<QString, QString>> entries;
    const bool known = std::any_of(picker->choices.begin(), picker->choices.end(),
        [&](const PPD::Choice& choice) { return fromUtf8(choice.keyword) == current; });
    // A value that matches no choice's keyword gets an entry of its own at the top. For example,
    // the value "Legal" with the choices A4 and Letter gives three entries, and the first one is
    // selected.
    if (!known) {
        // A value of a secret option shows as bullets, like everywhere else.
        const auto& state = model_->state();
        // Without a model state, the raw value is shown instead.
        const QString title = state && value ? shown(state->display(value->toStdString(), row_)) : shown(current);
        // An empty or missing value reads "Not set" and carries an empty tag.
        entries.emplace_back(current.isEmpty() ? QStringLiteral("Not set") : title, current);
    }
    for (const auto& choice : picker->choices)
        entries.emplace_back(shown(choice.text), fromUtf8(choice.keyword));

    // The combo box's signals stay quiet while its list is replaced and its index is set.
    const QSignalBlocker blocker(combo);
    entries_->setEntries(std::move(entries));
    const auto& shownEntries = entries_->entries();
    // One entry always matches, either a choice with that keyword or the entry added above.
    for (std::size_t i = 0; i < shownEntries.size(); ++i) {
        if (shownEntries[i].second == current) {
            combo->setCurrentIndex(static_cast<int>(i));
            break;
        }
    }
}

void OptionRowView::refresh()
{
    const QString key = fromUtf8(row_.key);
    const auto value = model_->value(row_);
    const auto& typedTexts = model_->fieldText();
    const auto typed = typedTexts.find(key);
    const auto& statuses = model_->rowStatus();
    const auto statusIt = statuses.find(key);
    const std::optional<OptionsModel::RowStatus> status
        = statusIt == statuses.end() ? std::nullopt : std::optional(statusIt->second);
    const CustomField* field = row_.control.customField();

    if (row_.control.is<OptionControl::Picker>()) {
        refreshPicker(value);
    } else if (const auto* toggle = row_.control.as<OptionControl::Toggle>()) {
        auto* box = static_cast<QCheckBox*>(control_);
        // Checked only when the value equals the on keyword; the off keyword, any other value and
        // no value all leave it unchecked.
        const bool on = value && *value == fromUtf8(toggle->on);
        if (box->isChecked() != on) box->setChecked(on);
    } else if (field) {
        auto* edit = static_cast<QLineEdit*>(control_);
        // Text the user typed for this key wins over the text made from the stored value.
        const QString text = typed != typedTexts.end()
            ? typed->second
            : fromUtf8(field->textFromValue(value ? std::optional(value->toStdString()) : std::nullopt));
        // Set only on a difference, because setText also moves the cursor to the end.
        if (edit->text() != text) edit->setText(text);
    } else {
        auto* shownValue = static_cast<QLabel*>(control_);
        const auto& state = model_->state();
        shownValue->setText(state
                ? shown(state->display(value ? std::optional(value->toStdString()) : std::nullopt, row_))
                : QStringLiteral("—"));
    }

    // The detail line: the first rule that applies.
    std::optional<QString> validation;
    // Only typed text is validated; a stored value is never checked here.
    if (field && typed != typedTexts.end()) {
        if (const auto message = field->validationError(typed->second.toStdString())) validation = fromUtf8(*message);
    }
    // Order of rank: a validation error, a failed apply, an applied status with text, the
    // read-only text, the IPP jobs note, the override note, and otherwise no detail.
    if (validation) {
        setDetail(detail_, validation, Tone::red);
    } else if (status && status->isFailed()) {
        setDetail(detail_, status->text, Tone::red);
    } else if (status && status->isApplied() && status->text) {
        setDetail(detail_, status->text, Tone::secondary);
    } else if (const auto* readOnly = row_.control.as<OptionControl::ReadOnly>()) {
        setDetail(detail_, shown(readOnly->text), Tone::secondary);
    } else if (const auto note = model_->ippJobsNote(row_)) {
        // Set apart by hand, jobs sent over IPP get another value.
        setDetail(detail_, shown(*note), Tone::secondary);
    } else if (const auto note = model_->overrideNote(row_)) {
        // The note names the value by its choice's text from the PPD.
        setDetail(detail_, shown(*note), Tone::secondary);
    } else {
        setDetail(detail_, std::nullopt, Tone::secondary);
    }

    // The indicator gets the row's status and whether this key has a pending change.
    indicator_->setStatus(status, model_->pending().count(key) != 0);
    // The value column is disabled while an apply is running, so the values cannot change during
    // it.
    valueColumn_->setEnabled(!model_->isApplying());
}
