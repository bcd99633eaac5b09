/*
 * Builds the modal sheet that confirms sending option changes to a queue: a heading, a body that
 * holds the warning, the change grid and the command, then Cancel and Apply. The constructor
 * builds the parts top to bottom, and each part stores the widgets that refresh later writes to,
 * so all parts must exist before the first refresh. Four model signals lead to refresh, which
 * rewrites the title, warning, grid and command from the model and then refits the height; event
 * refits again on each layout request. Apply only runs the given callback, while Cancel rejects
 * the dialog.
 */
#include "TarnelApp/OptionsEditor/ApplyOptionsSheet.h"

#include "DudiVed/Base/Platform.h"
#include "TarnelApp/Core/StatusLine.h"
#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/OptionsEditor/OptionLabels.h"
#include "TarnelApp/Widgets/Divider.h"
#include "TarnelApp/Widgets/Fonts.h"
#include "TarnelApp/Widgets/LayoutItems.h"
#include "TarnelApp/Widgets/SelectableText.h"
#include "TarnelApp/Widgets/SheetBody.h"
#include "TarnelApp/Widgets/Symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

using namespace DudiVed;
using namespace OptionLabels;

ApplyOptionsSheet::ApplyOptionsSheet(std::shared_ptr<OptionsModel> model, std::function<void()> apply, QWidget* parent)
    : QDialog(parent)
    , model_(std::move(model))
    , apply_(std::move(apply))
{
    setObjectName(QStringLiteral("applySheet"));
    // Window-modal: it blocks only the window it belongs to, not the whole application.
    setWindowModality(Qt::WindowModal);
    auto* root = new QVBoxLayout(this);
    root->setSpacing(16);
    root->setContentsMargins(20, 20, 20, 20);
    root->addLayout(heading());
    // The body is wrapped at the width inside the 20-point margins on each side, 560 − 40 = 520
    // points.
    body_ = new SheetBody(body(), sheetWidth - 40, this);
    body_->setObjectName(QStringLiteral("applySheet.body"));
    // Stretch 1 gives any extra height to the body, not to the heading or the buttons.
    root->addWidget(body_, 1);
    root->addLayout(buttons());

    OptionsModel* m = model_.get();
    // Any change to the pending values, custom pairs, sections or state redraws the whole sheet.
    for (auto signal : { &OptionsModel::pendingChanged, &OptionsModel::customPairsChanged,
             &OptionsModel::sectionsChanged, &OptionsModel::stateChanged }) {
        connect(m, signal, this, &ApplyOptionsSheet::refresh);
    }
    // Fills the sheet once before it is first shown, because the parts are built empty.
    refresh();
}

QLayout* ApplyOptionsSheet::heading()
{
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    title_ = new SelectableText(QString(), this);
    title_->setObjectName(QStringLiteral("applySheet.title"));
    title_->setFont(Fonts::sheetTitle(font()));
    lines->addWidget(title_);
    auto* subtitle = label(QStringLiteral("Changes the queue default for every user on ")
            + QLatin1String(Platform::thisMachine) + QStringLiteral("."),
        this, Tone::secondary);
    subtitle->setWordWrap(true);
    lines->addWidget(subtitle);
    return lines;
}

QWidget* ApplyOptionsSheet::body()
{
    // The warning, the grid and the command scroll between the heading and
    // the buttons when they need more than the screen's height.
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(warning(body));
    auto* gridHolder = new QWidget(body);
    gridHolder->setObjectName(QStringLiteral("applySheet.grid"));
    // Kept so that fillGrid can empty this column and fill it again on each refresh.
    grid_ = new QVBoxLayout(gridHolder);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(6);
    column->addWidget(gridHolder);
    column->addLayout(command(body));
    // Keeps the parts at the top when the body is taller than they need.
    column->addStretch(1);
    return body;
}

QWidget* ApplyOptionsSheet::warning(QWidget* body)
{
    // Whether this widget is hidden is what warningText reports, so it must be the widget refresh
    // shows or hides.
    warning_ = new QWidget(body);
    warning_->setObjectName(QStringLiteral("applySheet.warning"));
    auto* row = new QHBoxLayout(warning_);
    row->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(warning_);
    Symbols::apply(icon, QStringLiteral("exclamationmark.triangle.fill"));
    // Top-aligned so the symbol stays beside the first line of a warning that wraps.
    row->addWidget(icon, 0, Qt::AlignTop);
    warningText_ = label(QString(), warning_);
    warningText_->setWordWrap(true);
    row->addWidget(warningText_, 1);
    return warning_;
}

QLayout* ApplyOptionsSheet::command(QWidget* body)
{
    auto* lines = new QVBoxLayout;
    lines->setSpacing(6);
    auto* header = label(QStringLiteral("Command"), body, Tone::secondary);
    header->setFont(Fonts::semibold(font()));
    lines->addWidget(header);
    command_ = new SelectableText(QString(), body);
    command_->setObjectName(QStringLiteral("applySheet.command"));
    // Monospaced so that the command reads character for character as it will run.
    command_->setFont(Fonts::monospaced());
    lines->addWidget(command_);
    return lines;
}

QLayout* ApplyOptionsSheet::buttons()
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("applySheet.cancel"));
    // No button takes the default from focus; Apply alone is the default, so Return always means
    // Apply.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* confirm = new QPushButton(QStringLiteral("Apply"), this);
    confirm->setObjectName(QStringLiteral("applySheet.apply"));
    confirm->setAutoDefault(false);
    confirm->setDefault(true);
    connect(confirm, &QPushButton::clicked, this, [this] {
        // The callback may be empty; then Apply does nothing.
        if (apply_) apply_();
    });
    row->addWidget(cancel);
    row->addWidget(confirm);
    confirm->setFocus();
    return row;
}

QString ApplyOptionsSheet::title(int changeCount, const QString& queue)
{
    // For example, 3 changes on "Office" read "Apply 3 Changes to Office?", with the queue name
    // passed through Texts::shown like the grid's texts.
    return QStringLiteral("Apply ") + StatusLine::counted(changeCount, QStringLiteral("Change"))
        + QStringLiteral(" to ") + Texts::shown(queue) + QLatin1Char('?');
}

QString ApplyOptionsSheet::titleText() const { return title_->text(); }

QString ApplyOptionsSheet::commandText() const { return command_->toPlainText(); }

std::optional<QString> ApplyOptionsSheet::warningText() const
{
    // isHidden, not isVisible: it reports what refresh set even while the sheet is not on screen.
    if (warning_->isHidden()) return std::nullopt;
    return warningText_->text();
}

void ApplyOptionsSheet::refresh()
{
    // The count of what lpadmin will get: a colour mode kept with a colour
    // option counts as the change it is.
    title_->setText(title(static_cast<int>(model_->changes().size()), model_->queue()));
    // The window title repeats the heading.
    setWindowTitle(title_->text());
    const auto warning = model_->secretWarning();
    warning_->setVisible(warning.has_value());
    // An empty text when there is no warning, so an earlier warning's text does not remain.
    warningText_->setText(warning.value_or(QString()));

    fillGrid();
    command_->setText(model_->displayCommand());
    // Invalidated so that the new lines and texts are measured before fitHeight sizes the sheet.
    layout()->invalidate();
    fitHeight();
}

void ApplyOptionsSheet::fillGrid()
{
    // Removes the previous lines first, because refresh calls this again on every model change.
    LayoutItems::dropAll(grid_);
    // Grid lines of three fixed columns, 16 points apart: a wrapped cell's
    // height then follows from its width exactly.
    QWidget* holder = grid_->parentWidget();
    constexpr int settingWidth = 190;
    constexpr int currentWidth = 140;
    // The remaining width: 560 − 40 − 190 − 140 − 32 = 158 points.
    constexpr int newWidth = sheetWidth - 40 - settingWidth - currentWidth - 2 * 16;
    const auto addLine = [&](const std::array<QWidget*, 3>& cells) {
        auto* line = new QWidget(holder);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        const int widths[] = { settingWidth, currentWidth, newWidth };
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // Cells are created on the holder and then moved into their line.
            cells[i]->setParent(line);
            cells[i]->setFixedWidth(widths[i]);
            row->addWidget(cells[i], 0, Qt::AlignTop);
        }
        // The stretch keeps the three fixed cells at the left of a wider line.
        row->addStretch(1);
        grid_->addWidget(line);
    };
    std::array<QWidget*, 3> headers {};
    const QStringList titles { QStringLiteral("Setting"), QStringLiteral("Current"), QStringLiteral("New") };
    for (std::size_t column = 0; column < headers.size(); ++column) {
        auto* header = label(titles[static_cast<int>(column)], holder, Tone::secondary);
        header->setFont(Fonts::semibold(font()));
        // The headers can be selected, like the cells below them.
        makeSelectable(header);
        headers[column] = header;
    }
    addLine(headers);
    // A divider between the header line and the change lines.
    grid_->addWidget(Divider::horizontal(holder));
    // Stored so that shownSummaries returns exactly the lines drawn.
    shown_ = model_->changeSummaries();
    // Labels and choice texts come from the PPD: shown as names are, so
    // that what the sheet reads is what is applied.
    for (const auto& summary : shown_) {
        auto* from = new SelectableText(Texts::shown(summary.from), holder);
        // The current value is in the secondary tone; the setting and the new value are in the
        // primary tone.
        setTone(from, Tone::secondary);
        addLine({ new SelectableText(Texts::shown(summary.label), holder), from,
            new SelectableText(Texts::shown(summary.to), holder) });
    }
}

void ApplyOptionsSheet::fitHeight() { SheetBody::fitSheet(this, sheetWidth); }

bool ApplyOptionsSheet::event(QEvent* event)
{
    // The base class handles the event first; its result is returned unchanged.
    const bool handled = QDialog::event(event);
    // The height follows the wrapped text whenever the layout changes.
    if (event->type() == QEvent::LayoutRequest) fitHeight();
    return handled;
}
