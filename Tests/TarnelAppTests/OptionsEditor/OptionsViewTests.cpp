// The options editor's widgets against a private cupsd: the content choice,
// the option rows and their indicators, manual pairs, the apply sheet with
// its exact command, applying for real and the failure alert.
#include "AppTestSupport.h"
#include "GuiThreadGuard.h"
#include "Support/GeneratedPPDs.h"
#include "Support/PrivateCupsd.h"
#include "Support/StandInTools.h"
#include "TarnelApp/OptionsEditor/OptionsView.h"
#include "TarnelApp/Widgets/SelectableText.h"

#include "DudiVed/Base/Platform.h"
#include "DudiVed/CupsAccess/CupsTools.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QWheelEvent>

#include <QCoroTask>

#include <filesystem>
#include <memory>

// Drives the options editor's widgets against queues on a private cupsd and checks both what the
// model ends up holding and what the widgets show. Each case builds an OptionsModel for one queue
// and wraps it in an OptionsView, usually through Editor. It then acts the way a user does (keys,
// clicks, wheel notches) or calls the model directly, and reads back pending values, row statuses,
// change counts, the "symbol" and "tone" properties, texts and enabled states. Test code that must
// block, such as adding queues or running lpadmin, runs inside GuiThreadGuard::TestCodeMayBlock
// scopes, and the run ends by checking that the guard counted no violations. The metatype
// declaration lets std::optional<RowStatus> be a QTest data column.
Q_DECLARE_METATYPE(std::optional<OptionsModel::RowStatus>)

using TestSupport::PrivateCupsd;
using namespace AppTestSupport;
using TestSupport::TemporaryDirectory;

namespace {

// A shown editor of one queue, loaded.
struct Editor {
    // Members are built in declaration order, not initializer order, so lines (declared first)
    // exists before lines.report() is passed to the model, and the model exists before the view
    // takes it; reordering the fields would break this.
    explicit Editor(const QString& queue)
        : model(OptionsModel::create(queue, lines.report()))
        , view(std::make_unique<OptionsView>(model))
    {
        // A fixed size keeps the number of rows on screen, which the view makes lazily, the same
        // from run to run; theWheelScrollsTheFormPastPickers shrinks it to 760x260 so the form
        // gets a scroll bar.
        view->resize(760, 900);
        // Showing matters: contentFollowsTheLoad and aNewViewShowsAFailureRaisedWithoutOne show
        // that an OptionsView never shown stays on the loading page and raises no alert.
        view->show();
    }

    // Shown, loaded, and the rows on screen made.
    bool loaded()
    {
        // The three waits are chained with && so each runs only after the previous one succeeded,
        // and any timeout makes loaded() false for the caller's QVERIFY; a load error counts as
        // loaded, which the failing "Later" queue relies on.
        return QTest::qWaitForWindowExposed(view.get())
            && QTest::qWaitFor([&] { return !!model->state() || !!model->loadError(); }, cupsTimeout)
            // Rows are made in slices between events: on a busy machine the
            // slices come late, so this waits as long as a load may take.
            && QTest::qWaitFor([&] { return !view->isMakingRows(); }, cupsTimeout);
    }

    // Returns null when no child has that objectName; controls are named "option.<key>" and parts
    // of the form "options.<part>".
    template <typename T = QWidget> T* find(const QString& name) const { return view->findChild<T*>(name); }

    // The first row of the key, brought into view.
    OptionRowView* row(const QString& key) const { return view->revealRow(key.toStdString()); }

    // Reads the first QStackedWidget under the view; the pages seen here are "options.loading",
    // "options.unavailable" and "options.form".
    QString page() const { return view->findChild<QStackedWidget*>()->currentWidget()->objectName(); }

    // A hidden detail label yields an empty QString whatever text it still holds, so comparing
    // against QString() means "no detail shown".
    QString detail(const QString& key) const
    {
        auto* label = row(key)->detailLabel();
        return label->isHidden() ? QString() : label->text();
    }

    // Only for picker rows; entries come back in combo order, including a "Not set" or out-of-list
    // value the view puts at index 0.
    QStringList pickerEntries(const QString& key) const
    {
        auto* combo = qobject_cast<QComboBox*>(row(key)->control());
        QStringList titles;
        for (int i = 0; i < combo->count(); ++i)
            titles << combo->itemText(i);
        return titles;
    }

    // Must stay the first field: the model is created with lines.report(), and the log is read
    // through lines.last() after applies.
    Lines lines;
    std::shared_ptr<OptionsModel> model;
    std::unique_ptr<OptionsView> view;
};

// Reads the dynamic "symbol" property; an unset property converts to an empty string. Values seen
// here: "circle.fill" pending, "checkmark.circle.fill" applied, "xmark.circle.fill" failed,
// "minus.circle" on the remove button, "" unchanged.
QString symbolOf(QWidget* widget) { return widget->property("symbol").toString(); }

// The text a label, tooltip or message box shows for `text`: markup rendered,
// anything else as written.
QString shownAs(const QString& text)
{
    // Plain text comes back untouched. Anything Qt would take as rich text is rendered, so
    // "<b>Bad</b>" shown as markup would read "Bad", and comparing against the raw message tells
    // markup apart from escaped text.
    if (!Qt::mightBeRichText(text)) return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// Chooses the picker's entry `index` the way a user does: Return in its open
// popup. The key goes to the popup's window as the window system delivers it,
// so it meets the application's shortcuts before the list sees it.
void choose(QComboBox* combo, int index)
{
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    // The popup opens asynchronously on some platforms, so its list is polled until visible before
    // the index is set.
    QTRY_VERIFY(list->isVisible());
    list->setCurrentIndex(combo->model()->index(index, 0));
    QTest::keyClick(list->window()->windowHandle(), Qt::Key_Return);
    // Waiting for the popup to close means the choice has been committed before the caller reads
    // the model.
    QTRY_VERIFY(!list->window()->isVisible());
}

// Reads the dynamic "tone" property; "red" marks errors and "secondary" notes in these tests.
QString toneOf(QWidget* widget) { return widget->property("tone").toString(); }

// The option row that holds the widget, or null.
OptionRowView* rowHolding(QWidget* widget)
{
    // Climbs the parent chain, so focus landing outside any row, such as on the manual entry
    // field, gives null.
    for (QWidget* at = widget; at; at = at->parentWidget())
        if (auto* row = qobject_cast<OptionRowView*>(at)) return row;
    return nullptr;
}

// Whether the widget lies wholly in the form's view.
bool inView(QScrollArea* form, QWidget* widget)
{
    // The widget's rectangle in viewport coordinates must lie fully inside the viewport; a row cut
    // off by the scroll edge counts as out of view.
    const QRect where(widget->mapTo(form->viewport(), QPoint(0, 0)), widget->size());
    return form->viewport()->rect().contains(where);
}

} // namespace

// QtTest runs the private slots in declaration order, between initTestCase and cleanupTestCase.
class OptionsViewTests : public QObject {
    Q_OBJECT

    // Pictures of the sheets, to be looked at after a run.

private slots:
    // One cupsd setup serves every case; cases that need their own PPD or apply for real add
    // queues under new names.
    void initTestCase() { setUpCupsd(addOptionsQueues); }

    // Runs once after all cases, so the atomic counter it reads is the total for the whole run.
    void cleanupTestCase()
    {
        // The views and their model made no blocking call on the GUI thread.
        QCOMPARE(GuiThreadGuard::violations.load(), 0);
    }

    // Covers the three pages in turn: loading before any load, unavailable after a failed first
    // load, and the form once a load has succeeded.
    void contentFollowsTheLoad()
    {
        // Not shown yet: nothing loaded, the progress indicator.
        auto model = OptionsModel::create("Office", {});
        // Never shown, so never loaded: the loading page shows, the change count is hidden, and
        // neither Revert nor Apply… can be pressed.
        OptionsView idle(model);
        QCOMPARE(idle.findChild<QStackedWidget*>()->currentWidget()->objectName(), QString("options.loading"));
        QVERIFY(idle.findChild<QWidget*>("options.changeCount")->isHidden());
        QVERIFY(!idle.findChild<QPushButton*>("options.revert")->isEnabled());
        QVERIFY(!idle.findChild<QPushButton*>("options.apply")->isEnabled());

        // A first load that fails: the placeholder with the error.
        Editor missing("Later");
        QVERIFY(missing.loaded());
        QCOMPARE(missing.page(), QString("options.unavailable"));
        QCOMPARE(missing.find<QLabel>("options.unavailable.title")->text(), QString("Can’t Load Options"));
        QCOMPARE(missing.find<QLabel>("options.unavailable.description")->text(), *missing.model->loadError());
        QVERIFY(grabInto(missing.view.get(), "optionsui-unavailable"));
        // Once a later load succeeds the form replaces it.
        addQueue("Later");
        // QCoro::waitFor spins the event loop until the load task finishes, so the page check
        // after it sees the finished load.
        QCoro::waitFor(missing.model->load());
        QCOMPARE(missing.page(), QString("options.form"));
        // A failing reload keeps the form.
        lpadmin({ "-x", "Later" });
        QCoro::waitFor(missing.model->load());
        QVERIFY(missing.model->loadError());
        QCOMPARE(missing.page(), QString("options.form"));
    }

    void sectionsAndTheIPPFooter()
    {
        // The footer label appears under the IPP section but not under Policies, and the Advanced
        // section exists for this queue.
        Editor raw("Raw");
        QVERIFY(raw.loaded());
        QVERIFY(raw.find("options.section.IPP"));
        QVERIFY(raw.find("options.section.IPP")->findChild<QLabel*>("options.footer"));
        QVERIFY(!raw.find("options.section.Policies")->findChild<QLabel*>("options.footer"));
        QVERIFY(raw.find("options.section.Advanced"));
        // The manual entry row ends the form.
        QVERIFY(raw.find("options.customEntry"));
    }

    void sectionsAndRowsSharingANameAreAllShown()
    {
        {
            // addQueueWithPPD blocks on cupsd; the scope closes before the Editor is made, so the
            // view's own work is watched again.
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().addQueueWithPPD("Duplicate", "optionsui-duplicate.ppd");
        }
        Editor editor("Duplicate");
        QVERIFY(editor.loaded());
        // A PPD that declares Tray twice and a group named IPP: every section
        // and every row is shown, in order.
        QStringList shown;
        // rows() lists the rows made so far, in form order; group and key are joined as
        // "group/key".
        for (auto* row : editor.view->rows())
            shown << QString::fromStdString(row->row().group.str() + "/" + row->row().key);
        // Tray appears under two groups, and a PPD group named IPP sits beside the form's own IPP
        // section, which holds copies-default; the next checks count two section widgets with that
        // name but only one Stapler checkbox.
        QCOMPARE(
            shown.mid(0, 4), (QStringList { "General/Tray", "Finishing/Tray", "IPP/Stapler", "IPP/copies-default" }));
        QCOMPARE(editor.view->findChildren<QWidget*>("options.section.IPP").size(), 2);
        QCOMPARE(editor.view->findChildren<QCheckBox*>("option.Stapler").size(), 1);
        // The first row of a key names its changes.
        editor.model->set(editor.view->rows()[1]->row(), "Upper");
        QCOMPARE(editor.model->changeSummaries().size(), 1u);
        QCOMPARE(editor.model->changeSummaries()[0].label, QString("Tray (Tray)"));
        QCOMPARE(editor.pickerEntries("Tray"), (QStringList { "Upper Tray", "Lower Tray" }));
        QCOMPARE(qobject_cast<QComboBox*>(editor.view->rows()[0]->control())->currentText(), QString("Upper Tray"));
    }

    // Columns: the status and pending flag passed in, then the expected symbol, tooltip,
    // accessible name and spinner visibility. The failed row shows that the accessible name always
    // prefixes "Not applied: ", even to a message that already starts with it.
    void statusIndicator_data()
    {
        using Status = OptionsModel::RowStatus;
        QTest::addColumn<std::optional<Status>>("status");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("accessible");
        QTest::addColumn<bool>("spinning");
        QTest::newRow("unchanged") << std::optional<Status>() << false << ""
                                   << ""
                                   << "" << false;
        QTest::newRow("pending") << std::optional<Status>() << true << "circle.fill"
                                 << "Unsaved change"
                                 << "Unsaved change" << false;
        // A status decides alone, whatever the pending flag says.
        QTest::newRow("applied and pending") << std::optional(Status::applied()) << true << "checkmark.circle.fill"
                                             << "Applied and verified"
                                             << "Applied" << false;
        QTest::newRow("applied with a note")
            << std::optional(Status::applied("kept")) << false << "checkmark.circle.fill"
            << "Applied and verified"
            << "Applied" << false;
        QTest::newRow("failed") << std::optional(Status::failed("Not applied: still A4")) << true << "xmark.circle.fill"
                                << "Not applied: still A4"
                                << "Not applied: Not applied: still A4" << false;
        QTest::newRow("applying") << std::optional(Status::applying()) << true << ""
                                  << ""
                                  << "Applying" << true;
    }

    // The indicator is parented to holder so that showing holder makes it and its spinner able to
    // report visible; isVisible needs every ancestor shown.
    void statusIndicator()
    {
        QFETCH(std::optional<OptionsModel::RowStatus>, status);
        QFETCH(bool, pending);
        QFETCH(QString, symbol);
        QFETCH(QString, help);
        QFETCH(QString, accessible);
        QFETCH(bool, spinning);
        QWidget holder;
        auto* indicator = new StatusIndicator(&holder);
        indicator->setStatus(status, pending);
        holder.show();
        QCOMPARE(symbolOf(indicator), symbol);
        QCOMPARE(indicator->toolTip(), help);
        QCOMPARE(indicator->accessibleName(), accessible);
        // The indicator keeps 16x16 in every case, including an empty symbol and a running
        // spinner.
        QCOMPARE(indicator->size(), QSize(16, 16));
        auto* spinner = indicator->findChild<Spinner*>();
        QVERIFY(spinner);
        QCOMPARE(spinner->isVisible(), spinning);
    }

    // The Office picker for PageSize: entries are choice titles, while pending holds choice keys
    // (choosing "US Legal" elsewhere stores "Legal").
    void pickerRows()
    {
        Editor editor("Office");
        QVERIFY(editor.loaded());
        // The value is a choice: one entry per choice.
        QCOMPARE(editor.pickerEntries("PageSize"), (QStringList { "A4", "US Letter", "US Legal" }));
        auto* combo = qobject_cast<QComboBox*>(editor.find("option.PageSize"));
        QCOMPARE(combo->currentText(), QString("US Letter"));
        QCOMPARE(combo, editor.row("PageSize")->control());

        // Choosing with the keyboard sets a pending value.
        combo->setFocus();
        // Up moves from index 1, "US Letter", to index 0, "A4", and pending stores "A4".
        QTest::keyClick(combo, Qt::Key_Up);
        QCOMPARE(editor.model->pending().at("PageSize"), QString("A4"));
        auto* indicator = editor.row("PageSize")->indicator();
        QCOMPARE(symbolOf(indicator), QString("circle.fill"));
        QCOMPARE(indicator->toolTip(), QString("Unsaved change"));
        QCOMPARE(indicator->accessibleName(), QString("Unsaved change"));
        QCOMPARE(editor.find<QLabel>("options.changeCount")->text(), QString("1 unsaved change"));
        QVERIFY(editor.find<QLabel>("options.changeCount")->isVisible());

        // A value that is no choice shows as itself, an empty one as "Not set".
        const auto row = editor.row("PageSize")->row();
        // A value outside the choices is inserted as entry 0 and selected; setting "" replaces it
        // with "Not set", still at 0.
        editor.model->set(row, "Custom.10x10");
        QCOMPARE(editor.pickerEntries("PageSize"), (QStringList { "Custom.10x10", "A4", "US Letter", "US Legal" }));
        QCOMPARE(combo->currentIndex(), 0);
        editor.model->set(row, "");
        QCOMPARE(editor.pickerEntries("PageSize").first(), QString("Not set"));
        QCOMPARE(combo->currentIndex(), 0);
        // Choosing a real choice afterwards sets it.
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(editor.model->pending().at("PageSize"), QString("A4"));
        QCOMPARE(editor.pickerEntries("PageSize").size(), 3);
    }

    // Uses its own queue from the office PPD, so its orientation has no value and the OutputOrder
    // apply below leaves Office alone.
    void choosingTheShownEntryAgainChangesNothing()
    {
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().addQueueWithPPD("Rechoose", "optionsui-office.ppd");
        }
        Editor editor("Rechoose");
        QVERIFY(editor.loaded());
        // An option without a value shows "Not set"; choosing it again must
        // not turn into an empty value for lpadmin.
        auto* orientation = qobject_cast<QComboBox*>(editor.find("option.orientation-requested-default"));
        QVERIFY(orientation);
        QCOMPARE(orientation->currentText(), QString("Not set"));
        // Index 0 is the shown "Not set" entry; choosing it again stores no pending value, so
        // lpadmin would never get an empty value for it.
        choose(orientation, 0);
        QVERIFY(editor.model->pending().empty());
        QVERIFY(!editor.model->hasChanges());
        QVERIFY(editor.find("options.changeCount")->isHidden());

        // Nor does re-choosing a row's value clear the outcome of its apply.
        auto* order = qobject_cast<QComboBox*>(editor.find("option.OutputOrder"));
        const int normal = order->findText("Normal");
        editor.model->set(editor.row("OutputOrder")->row(), "Reverse");
        // A real apply; after the reload the row's status is applied.
        QCoro::waitFor(editor.model->apply());
        QCOMPARE(editor.model->rowStatus().at("OutputOrder"), OptionsModel::RowStatus::applied());
        // The reloaded state may make the rows again.
        order = qobject_cast<QComboBox*>(editor.row("OutputOrder")->control());
        QCOMPARE(order->currentText(), QString("Reverse"));
        // Re-choosing the current entry, Reverse, keeps the applied status and its checkmark.
        choose(order, order->currentIndex());
        QCOMPARE(editor.model->rowStatus().at("OutputOrder"), OptionsModel::RowStatus::applied());
        QCOMPARE(symbolOf(editor.row("OutputOrder")->indicator()), QString("checkmark.circle.fill"));
        // A different entry is a new selection.
        choose(order, normal);
        QCOMPARE(editor.model->pending().at("OutputOrder"), QString("Normal"));
        QVERIFY(!editor.model->rowStatus().count("OutputOrder"));
        // Return in an open picker chooses its entry; it does not answer
        // "Apply…", though that is enabled before and after the choice.
        QVERIFY(editor.find("options.apply")->isEnabled());
        auto* size = qobject_cast<QComboBox*>(editor.find("option.PageSize"));
        choose(size, size->findText("US Legal"));
        QVERIFY(!editor.view->applySheet());
        QCOMPARE(editor.model->pending().at("PageSize"), QString("Legal"));
        // Reverse equals the queue value, so the pending entry for OutputOrder is removed rather
        // than kept as a change to the same value.
        choose(order, order->findText("Reverse"));
        QVERIFY(!editor.view->applySheet());
        QVERIFY(!editor.model->pending().count("OutputOrder"));
    }

    void toggleAndFieldRows()
    {
        Editor editor("Office");
        QVERIFY(editor.loaded());
        auto* edge = qobject_cast<QCheckBox*>(editor.find("option.EdgeToEdge"));
        // EdgeToEdge starts off; one click stores "True" as pending.
        QVERIFY(edge && !edge->isChecked());
        QTest::mouseClick(edge, Qt::LeftButton);
        QCOMPARE(editor.model->pending().at("EdgeToEdge"), QString("True"));
        // A value that is neither string shows as off; switching on stores "True".
        editor.model->set(editor.row("EdgeToEdge")->row(), "Maybe");
        QVERIFY(!edge->isChecked());
        QTest::mouseClick(edge, Qt::LeftButton);
        QCOMPARE(editor.model->pending().at("EdgeToEdge"), QString("True"));
        QTest::mouseClick(edge, Qt::LeftButton);
        QCOMPARE(editor.model->pending().count("EdgeToEdge"), 0u); // "False" is the queue's value

        // The passcode field: masked echo, 200 wide, placeholder "None", and its key label carries
        // the " · 4–8 digits" hint that PageSize's label lacks.
        auto* code = qobject_cast<QLineEdit*>(editor.find("option.UserCode"));
        QCOMPARE(code->echoMode(), QLineEdit::Password);
        QCOMPARE(code->width(), 200);
        QCOMPARE(code->placeholderText(), QString("None"));
        QCOMPARE(editor.row("UserCode")->keyLabel()->text(), QString("UserCode · 4–8 digits"));
        QCOMPARE(editor.row("PageSize")->keyLabel()->text(), QString("PageSize"));
        // Darkness is a plain field only 110 wide, and JobLabel a plain one 200 wide.
        auto* darkness = qobject_cast<QLineEdit*>(editor.find("option.Darkness"));
        QCOMPARE(darkness->width(), 110);
        QCOMPARE(darkness->echoMode(), QLineEdit::Normal);
        QCOMPARE(darkness->placeholderText(), QString("Normal"));
        auto* label = qobject_cast<QLineEdit*>(editor.find("option.JobLabel"));
        QCOMPARE(label->echoMode(), QLineEdit::Normal);
        QCOMPARE(label->width(), 200);

        // Invalid text: the message in red, Apply… off, Revert on.
        QTest::keyClicks(code, "12");
        QCOMPARE(editor.detail("UserCode"), QString("At least 4 characters"));
        QCOMPARE(toneOf(editor.row("UserCode")->detailLabel()), QString("red"));
        QVERIFY(!editor.find<QPushButton>("options.apply")->isEnabled());
        QVERIFY(editor.find<QPushButton>("options.revert")->isEnabled());
        // With "34" the text reads "1234", the detail clears, and the model stores it as
        // "Custom.1234".
        QTest::keyClicks(code, "34");
        QCOMPARE(editor.detail("UserCode"), QString());
        QVERIFY(editor.find<QPushButton>("options.apply")->isEnabled());
        QCOMPARE(editor.model->pending().at("UserCode"), QString("Custom.1234"));
        QCOMPARE(editor.find<QLabel>("options.changeCount")->text(), QString("1 unsaved change"));

        // Revert: the field shows the queue's value again.
        QTest::mouseClick(editor.find<QPushButton>("options.revert"), Qt::LeftButton);
        QCOMPARE(code->text(), QString());
        QVERIFY(editor.find<QLabel>("options.changeCount")->isHidden());
        QVERIFY(!editor.find<QPushButton>("options.revert")->isEnabled());
        QVERIFY(!editor.find<QPushButton>("options.apply")->isEnabled());
        QCOMPARE(symbolOf(editor.row("UserCode")->indicator()), QString());
        QCOMPARE(editor.row("UserCode")->indicator()->size(), QSize(16, 16));
    }

    void readOnlyRowsAndOverrideNotes()
    {
        // Writes an lpoptions file in the platform home directory before the load, giving Office
        // user overrides for PageSize and media.
        const std::string home = DudiVed::Platform::homeDirectory();
        QDir().mkpath(QString::fromStdString(home + "/.cups"));
        QFile file(QString::fromStdString(home + "/.cups/lpoptions"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Dest Office PageSize=A4 media=Legal\n");
        file.close();

        // A view that is never shown makes no rows.
        auto model = OptionsModel::create("Office", {});
        OptionsView idle(model);
        QVERIFY(idle.rows().empty());

        Editor editor("Office");
        QVERIFY(editor.loaded());
        // The file is removed once the editor has loaded, so later cases start without these
        // overrides.
        file.remove();
        // media-default is shown as a read-only label, and its detail names the PPD option that
        // sets it rather than the lpoptions media value.
        auto* media = qobject_cast<QLabel*>(editor.find("option.media-default"));
        QVERIFY(media);
        QCOMPARE(editor.detail("media-default"), QString("Set by PPD option PageSize"));
        // The PageSize detail quotes the lpoptions override, A4, in the "secondary" tone;
        // OutputOrder has none, so no detail shows.
        QCOMPARE(editor.detail("PageSize"), QString("Your ~/.cups/lpoptions overrides this for your jobs: A4"));
        QCOMPARE(toneOf(editor.row("PageSize")->detailLabel()), QString("secondary"));
        QCOMPARE(editor.detail("OutputOrder"), QString());
    }

    void manualEntryRow()
    {
        Editor editor("Office");
        QVERIFY(editor.loaded());
        auto* entry = editor.find<QLineEdit>("options.customEntry");
        auto* add = editor.find<QPushButton>("options.customAdd");
        auto* hint = editor.find<QLabel>("options.customEntryHint");
        QCOMPARE(entry->placeholderText(), QString("keyword=value"));
        QCOMPARE(hint->text(), QString("Any lpadmin -o pair, e.g. RIUserCode=Custom.9173"));
        // Add starts disabled while the field is empty.
        QVERIFY(!add->isEnabled());
        // Return in the empty field still asks the model, which answers.
        entry->setFocus();
        // Return in the empty field still goes to the model, which answers with the red hint;
        // nothing else happens and no sheet opens.
        QTest::keyClick(entry, Qt::Key_Return);
        QCOMPARE(hint->text(), QString("Use keyword=value"));
        QCOMPARE(toneOf(hint), QString("red"));
        QVERIFY(!editor.view->applySheet());

        // Three spaces enable Add, so any text enables it and judging the pair is left to the
        // model.
        QTest::keyClicks(entry, "   ");
        QVERIFY(add->isEnabled());
        entry->clear();
        // A good pair added with Return empties the field and brings the default hint back.
        QTest::keyClicks(entry, "media=A4");
        QTest::keyClick(entry, Qt::Key_Return);
        QCOMPARE(entry->text(), QString());
        QCOMPARE(hint->text(), QString("Any lpadmin -o pair, e.g. RIUserCode=Custom.9173"));
        QTest::keyClicks(entry, "UserCode=Custom.5555");
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(editor.model->customPairs().size(), 2u);

        // Each pair label is named "options.custom.<keyword>".
        auto* pair = editor.find<QLabel>("options.custom.media");
        QVERIFY(pair);
        QCOMPARE(pair->text(), QString("media=A4"));
        // A pair for a passcode row is masked like the row.
        QCOMPARE(editor.find<QLabel>("options.custom.UserCode")->text(), QString("UserCode=Custom.••••"));
        // So is one typed in another case.
        QTest::keyClicks(entry, "usercode=Custom.8765");
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(editor.find<QLabel>("options.custom.usercode")->text(), QString("usercode=Custom.••••"));
        // Removing the last pair leaves media and UserCode, two pending changes; the media pair's
        // sibling "status" indicator shows pending.
        editor.model->removeCustomPair(editor.model->customPairs().back());
        auto* indicator = pair->parentWidget()->findChild<StatusIndicator*>("status");
        QCOMPARE(symbolOf(indicator), QString("circle.fill"));
        QCOMPARE(editor.find<QLabel>("options.changeCount")->text(), QString("2 unsaved changes"));

        auto* remove = pair->parentWidget()->findChild<QToolButton*>("options.customRemove");
        QCOMPARE(remove->toolTip(), QString("Remove"));
        QCOMPARE(symbolOf(remove), QString("minus.circle"));
        // The pair label is polled because the row may go only once events are processed.
        QTest::mouseClick(remove, Qt::LeftButton);
        QTRY_VERIFY(!editor.find("options.custom.media"));
        QCOMPARE(editor.model->customPairs().size(), 1u);
    }

    void applySheetAndApplyForReal()
    {
        {
            // Its own queue, since this case applies for real.
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().addQueueWithPPD("Sheet", "optionsui-office.ppd");
        }
        Editor editor("Sheet");
        QVERIFY(editor.loaded());
        auto* combo = qobject_cast<QComboBox*>(editor.find("option.PageSize"));
        combo->setFocus();
        // Three changes: PageSize up to A4, a six-digit passcode, and a pair for an option the PPD
        // lacks.
        QTest::keyClick(combo, Qt::Key_Up);
        QTest::keyClicks(editor.find("option.UserCode"), "123456");
        QTest::keyClicks(editor.find("options.customEntry"), "NoSuchOption=1");
        QTest::mouseClick(editor.find("options.customAdd"), Qt::LeftButton);
        QCOMPARE(editor.model->changeCount(), 3);
        QVERIFY(grabInto(editor.view.get(), "optionsui-editor"));

        // Return anywhere but the entry field opens the sheet.
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Return);
        ApplyOptionsSheet* sheet = editor.view->applySheet();
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        // Window-modal and 560 wide; the title counts the changes and names the queue.
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->width(), 560);
        QCOMPARE(sheet->titleText(), QString("Apply 3 Changes to Sheet?"));
        QVERIFY(sheet->warningText());
        // The warning appears because a passcode is being set.
        QVERIFY(sheet->warningText()->startsWith("UserCode will be saved in plain text in "));
        QCOMPARE(sheet->shownSummaries().size(), 3u);
        QCOMPARE(sheet->shownSummaries()[0].label, QString("Media Size (PageSize)"));
        // Summaries mask the passcode with one bullet per digit, six here, and the command masks
        // only the part after "Custom.".
        QCOMPARE(sheet->shownSummaries()[1].to, QString("••••••"));
        QCOMPARE(sheet->shownSummaries()[2].label, QString("NoSuchOption"));
        // The command lists lpadmin's path, -p with the queue, then one -o pair per change in
        // summary order.
        QCOMPARE(sheet->commandText(),
            QString("/usr/sbin/lpadmin -p Sheet -o PageSize=A4 -o UserCode=Custom.•••••• -o NoSuchOption=1"));
        QVERIFY(grabInto(sheet, "optionsui-sheet"));
        // The code shows in clear nowhere but the (hidden) field's own text.
        const auto shownTexts = [](QWidget* root) {
            QStringList texts;
            for (auto* label : root->findChildren<QLabel*>())
                texts << label->text();
            for (auto* edit : root->findChildren<QTextEdit*>())
                texts << edit->toPlainText();
            for (auto* widget : root->findChildren<QWidget*>())
                texts << widget->toolTip() << widget->accessibleName();
            return texts.join('\n');
        };
        QVERIFY(!shownTexts(sheet).contains("123456"));
        QVERIFY(!shownTexts(editor.view.get()).contains("123456"));

        // Escape cancels and keeps every change.
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(!editor.view->applySheet());
        QCOMPARE(editor.model->changeCount(), 3);

        // Return confirms: the sheet closes before the apply starts.
        QTest::mouseClick(editor.find("options.apply"), Qt::LeftButton);
        sheet = editor.view->applySheet();
        QVERIFY(sheet);
        // The QPointer turns null if the sheet is deleted on closing, so the check accepts a sheet
        // that is either gone or hidden.
        QPointer<ApplyOptionsSheet> watched(sheet);
        QTest::keyClick(sheet, Qt::Key_Return);
        QVERIFY(!editor.view->applySheet());
        QVERIFY(!watched || !watched->isVisible());
        // The apply is already running when the key press returns.
        QVERIFY(editor.model->isApplying());

        // While it runs: the spinner, and nothing but the entry field takes input.
        QVERIFY(editor.find("options.applying")->isVisible());
        QVERIFY(editor.find("options.changeCount")->isHidden());
        QVERIFY(!editor.find("options.revert")->isEnabled());
        QVERIFY(!editor.find("options.apply")->isEnabled());
        QVERIFY(!editor.row("PageSize")->valueColumn()->isEnabled());
        QVERIFY(!editor.row("OutputOrder")->valueColumn()->isEnabled());
        QCOMPARE(editor.row("PageSize")->indicator()->accessibleName(), QString("Applying"));
        QVERIFY(editor.find("options.customEntry")->isEnabled());
        QTest::keyClicks(editor.find("options.customEntry"), "later=1");
        // Text is typed, yet Add stays off during the apply, and so does every remove button.
        QVERIFY(!editor.find("options.customAdd")->isEnabled());
        QVERIFY(!editor.find("options.customRemove")->isEnabled());
        // Return in the entry field still adds, and the new pair waits for
        // the next apply.
        editor.find("options.customEntry")->setFocus();
        // Return in the entry still adds "later=1" while the apply runs; it becomes a second pair
        // with no status.
        QTest::keyClick(editor.find("options.customEntry"), Qt::Key_Return);
        QCOMPARE(editor.model->customPairs().size(), 2u);
        QVERIFY(editor.find("options.custom.later"));

        // Polled with QTRY_VERIFY's default timeout until the real lpadmin and the read-back are
        // done.
        QTRY_VERIFY(!editor.model->isApplying());
        QVERIFY(editor.find("options.applying")->isHidden());
        auto* pageSize = editor.row("PageSize")->indicator();
        QCOMPARE(symbolOf(pageSize), QString("checkmark.circle.fill"));
        QCOMPARE(pageSize->toolTip(), QString("Applied and verified"));
        QCOMPARE(pageSize->accessibleName(), QString("Applied"));
        QCOMPARE(qobject_cast<QComboBox*>(editor.find("option.PageSize"))->currentText(), QString("A4"));
        // The passcode field keeps the clear digits after the reload; only other widgets mask
        // them.
        QCOMPARE(qobject_cast<QLineEdit*>(editor.find("option.UserCode"))->text(), QString("123456"));
        QCOMPARE(symbolOf(editor.row("UserCode")->indicator()), QString("checkmark.circle.fill"));

        // The unknown option fails on its own: its indicator and red detail give the reason, and
        // the accessible name prefixes "Not applied: " once more.
        auto* pair = editor.find<QLabel>("options.custom.NoSuchOption");
        auto* pairStatus = pair->parentWidget()->findChild<StatusIndicator*>("status");
        const QString reason = "Not applied: Sheet has no option NoSuchOption";
        QCOMPARE(symbolOf(pairStatus), QString("xmark.circle.fill"));
        QCOMPARE(pairStatus->toolTip(), reason);
        QCOMPARE(pairStatus->accessibleName(), "Not applied: " + reason);
        auto* pairDetail = pair->parentWidget()->findChild<QLabel*>("detail");
        QCOMPARE(pairDetail->text(), reason);
        QCOMPARE(toneOf(pairDetail), QString("red"));
        // A partial failure raises no alert; the log gets "1 of 3", counting the three changes
        // sent, with the key and reason.
        QVERIFY(!editor.view->failureAlert());
        QCOMPARE(editor.lines.last(), "ERROR: 1 of 3 not applied on Sheet: NoSuchOption — " + reason);
        // The pair added during the apply was not part of it, so it has no status and is the
        // single unsaved change.
        QVERIFY(!editor.model->customPairs()[1].status);
        QCOMPARE(editor.find<QLabel>("options.changeCount")->text(), QString("1 unsaved change"));
        QVERIFY(grabInto(editor.view.get(), "optionsui-applied"));
        QVERIFY(grabInto(editor.find("options.section.Advanced"), "optionsui-advanced"));

        // Editing a row clears its status.
        combo = qobject_cast<QComboBox*>(editor.find("option.PageSize"));
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(symbolOf(editor.row("PageSize")->indicator()), QString("circle.fill"));
    }

    void sheetTitlesAndLongCommands()
    {
        Editor editor("Office");
        QVERIFY(editor.loaded());
        editor.model->set(editor.row("OutputOrder")->row(), "Reverse");
        editor.view->openApplySheet();
        auto* sheet = editor.view->applySheet();
        // One change gives the singular "Change", and with no passcode there is no warning.
        QCOMPARE(sheet->titleText(), QString("Apply 1 Change to Office?"));
        QVERIFY(!sheet->warningText());
        auto* command = sheet->findChild<QTextEdit*>("applySheet.command");
        // The command's height with a single line, kept as the unit for the wrap check.
        const int oneLine = command->height();

        // The sheet follows the model while open; a long command wraps (the
        // long value of an option the PPD does not have).
        editor.model->setCustomEntry("my-label=" + QString(230, QChar('x')));
        editor.model->addCustomEntry();
        QCOMPARE(sheet->titleText(), QString("Apply 2 Changes to Office?"));
        QCOMPARE(sheet->width(), 560);
        // Polled because the command's height settles only after relayout; more than three
        // single-line heights means it wrapped.
        QTRY_VERIFY(command->height() > 3 * oneLine);
        QVERIFY(grabInto(sheet, "optionsui-sheet-long"));
        // Every text of the grid can be selected, the header included.
        for (auto* cell : sheet->findChild<QWidget*>("applySheet.grid")->findChildren<QLabel*>())
            QVERIFY(cell->textInteractionFlags() & Qt::TextSelectableByMouse);
        // Cancel closes the sheet at once, so applySheet() is null right away and both changes
        // stay.
        QTest::mouseClick(sheet->findChild<QPushButton*>("applySheet.cancel"), Qt::LeftButton);
        // Closed at once: "Apply…" opens a new sheet straight away.
        QVERIFY(!editor.view->applySheet());
        QCOMPARE(editor.model->changeCount(), 2);
        editor.view->openApplySheet();
        QVERIFY(editor.view->applySheet());
        // Opening again makes a new sheet object rather than reusing the cancelled one.
        QVERIFY(editor.view->applySheet() != sheet);
        QVERIFY(editor.view->applySheet()->isVisible());
    }

    void theSheetCountsTheChangesLpadminGets()
    {
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            // A queue from a generic PPD that has ColorModel, PageSize and Duplex.
            PrivateCupsd::shared().addQueueWithPPD("Colour", "quick-generic.ppd");
        }
        Editor editor("Colour");
        QVERIFY(editor.loaded());
        // A colour option brings the IPP colour mode with it: two changes go
        // to lpadmin for one edit, and the sheet says so.
        editor.model->set(editor.row("ColorModel")->row(), "RGB");
        // One edit counts as one unsaved change, but the sheet's title and command count the two
        // options lpadmin gets.
        QCOMPARE(editor.model->changeCount(), 1);
        editor.view->openApplySheet();
        auto* sheet = editor.view->applySheet();
        QCOMPARE(sheet->titleText(), QString("Apply 2 Changes to Colour?"));
        QVERIFY2(sheet->commandText().endsWith("-o ColorModel=RGB -o print-color-mode-default=color"),
            qUtf8Printable(sheet->commandText()));
        QTest::mouseClick(sheet->findChild<QPushButton*>("applySheet.apply"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!editor.model->isApplying(), cupsTimeout);
        QVERIFY2(editor.lines.last().startsWith("Set 2 options on Colour in "), qUtf8Printable(editor.lines.last()));
        {
            GuiThreadGuard::TestCodeMayBlock witness;
            // lpoptions lists the stored default as print-color-mode=color, without the "-default"
            // suffix used on the lpadmin command.
            const auto listed = PrivateCupsd::shared().mustRun("/usr/bin/lpoptions", { "-p", "Colour" });
            const std::string options(listed.standardOutput.begin(), listed.standardOutput.end());
            QVERIFY2(options.find("print-color-mode=color") != std::string::npos, options.c_str());
        }

        // A paper size while the queue keeps a media default of its own,
        // which jobs sent over IPP would get: that default comes along.
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            // Gives the queue a media default of its own before a fresh Editor loads it.
            PrivateCupsd::shared().mustRun(
                DudiVed::CupsTools::lpadminPath, { "-p", "Colour", "-o", "media-default=iso_a4_210x297mm" });
        }
        Editor paper("Colour");
        QVERIFY(paper.loaded());
        paper.model->set(paper.row("PageSize")->row(), "Letter");
        paper.view->openApplySheet();
        sheet = paper.view->applySheet();
        QCOMPARE(sheet->titleText(), QString("Apply 2 Changes to Colour?"));
        // With that default present, choosing Letter adds a matching media-default to the command;
        // the sheet is cancelled, so nothing is applied.
        QVERIFY2(sheet->commandText().endsWith("-o PageSize=Letter -o media-default=na_letter_8.5x11in"),
            qUtf8Printable(sheet->commandText()));
        QTest::mouseClick(sheet->findChild<QPushButton*>("applySheet.cancel"), Qt::LeftButton);

        // A sides default stored by hand: the Duplex row says what jobs sent
        // over IPP get.
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().mustRun(
                DudiVed::CupsTools::lpadminPath, { "-p", "Colour", "-o", "sides-default=two-sided-long-edge" });
        }
        Editor stored("Colour");
        QVERIFY(stored.loaded());
        QCOMPARE(stored.detail("Duplex"),
            QString("Jobs sent over IPP get Long Edge (two-sided-long-edge from the queue’s sides-default)"));
        QVERIFY(grabInto(stored.view.get(), "optionsui-ipp-jobs-note"));
    }

    void theWheelScrollsTheFormPastPickers()
    {
        Editor editor("Office");
        // Shrunk before loading so the form needs a scroll bar; its maximum is polled until layout
        // gives it a range.
        editor.view->resize(760, 260);
        QVERIFY(editor.loaded());
        auto* form = editor.find<QScrollArea>("options.form");
        auto* bar = form->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        auto* combo = qobject_cast<QComboBox*>(editor.find("option.PageSize"));
        QVERIFY(combo->isVisible());
        const auto notch = [&] {
            const QPointF inside(combo->width() / 2.0, combo->height() / 2.0);
            // One notch downwards: an angle delta of -120 at the picker's centre, sent straight to
            // the picker.
            QWheelEvent wheel(inside, combo->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(combo, &wheel);
        };

        // Not focused: the form scrolls, the picker keeps its value.
        editor.find("options.customEntry")->setFocus();
        const QString before = combo->currentText();
        const int top = bar->value();
        notch();
        QCOMPARE(combo->currentText(), before);
        QVERIFY(!editor.model->hasChanges());
        QVERIFY(bar->value() > top);
        QVERIFY(!combo->hasFocus());

        // Once the user has chosen it, the picker takes the wheel.
        combo->setFocus();
        const int scrolled = bar->value();
        notch();
        QVERIFY(combo->currentText() != before);
        QVERIFY(editor.model->hasChanges());
        QCOMPARE(bar->value(), scrolled);
    }

    void manyChangesKeepTheApplySheetOnScreen()
    {
        Editor editor("Office");
        QVERIFY(editor.loaded());
        // Each pair is one change, so 35 changes give a grid and command far taller than one
        // screen.
        for (int i = 1; i <= 35; ++i) {
            editor.model->setCustomEntry(QString("Option%1=Value%1").arg(i));
            editor.model->addCustomEntry();
        }
        QCOMPARE(editor.model->changeCount(), 35);
        editor.view->openApplySheet();
        auto* sheet = editor.view->applySheet();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QCOMPARE(sheet->titleText(), QString("Apply 35 Changes to Office?"));
        // The sheet is capped to the screen's available height, and both buttons can still be
        // reached.
        QTRY_VERIFY(sheet->height() <= sheet->screen()->availableGeometry().height());
        QCOMPARE(sheet->width(), 560);
        for (const char* button : { "applySheet.cancel", "applySheet.apply" })
            QVERIFY(reachable(sheet->findChild<QPushButton*>(button), sheet));
        // The grid and the command scroll: the command's last line can be
        // reached.
        auto* body = sheet->findChild<QScrollArea*>("applySheet.body");
        QVERIFY(body->verticalScrollBar()->maximum() > 0);
        auto* command = sheet->findChild<SelectableText*>("applySheet.command");
        QVERIFY(command->text().endsWith("-o Option35=Value35"));
        // Scrolling the body to the command must make it show, and its height at least the height
        // its text needs at its width, so the last pair is not clipped.
        body->ensureWidgetVisible(command, 0, 0);
        QTRY_VERIFY(!command->visibleRegion().isEmpty());
        QTRY_VERIFY(command->height() >= command->heightForWidth(command->width()));
        QVERIFY(grabInto(sheet, "optionsui-sheet-35-changes"));
        QTest::mouseClick(sheet->findChild<QPushButton*>("applySheet.cancel"), Qt::LeftButton);
        QCOMPARE(editor.model->changeCount(), 35);
    }

    void failureAlertWhenLpadminFails()
    {
        // The script writes one line to stderr and exits 1; the alert and the row detail both
        // carry that line.
        TestSupport::StandInTools lpadmin("lpadmin", "echo 'lpadmin: Forbidden' >&2\nexit 1\n");
        Editor editor("Office");
        QVERIFY(editor.loaded());
        editor.model->set(editor.row("OutputOrder")->row(), "Reverse");
        editor.view->openApplySheet();
        QTest::mouseClick(editor.view->applySheet()->findChild<QPushButton*>("applySheet.apply"), Qt::LeftButton);
        QTRY_VERIFY(editor.view->failureAlert());
        QMessageBox* alert = editor.view->failureAlert();
        QVERIFY(alert->isVisible());
        QCOMPARE(alert->windowTitle(), QString("Couldn’t Change Options on Office"));
        // Title and text are the same plain-text sentence.
        QCOMPARE(alert->text(), QString("Couldn’t Change Options on Office"));
        QCOMPARE(alert->textFormat(), Qt::PlainText);
        // The informative text is lpadmin's message, a blank line, then a hint that ends with a
        // usermod command for the current login name.
        QCOMPARE(shownAs(alert->informativeText()),
            "lpadmin: Forbidden\n\nChanging queue defaults needs an admin account or membership in lpadmin:\nsudo "
            "usermod -a -G lpadmin "
                + QString::fromStdString(DudiVed::Platform::loginName()));
        // Wide enough for the hint's sentence.
        QVERIFY(alert->width() >= 380);
        // The row's detail shows only lpadmin's message, without the hint.
        const QString detail = editor.detail("OutputOrder");
        QCOMPARE(detail, QString("lpadmin: Forbidden"));
        QVERIFY(grabInto(alert, "optionsui-alert"));
        // Closing the alert with OK clears the model's failure.
        QTest::mouseClick(alert->button(QMessageBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(!editor.view->failureAlert());
        QVERIFY(!editor.model->failure());
    }

    void aChangeThatCannotBeReadBackIsLoadedOnceCupsdAnswers()
    {
        // lpadmin runs, then cupsd's socket is gone for the read-back, as
        // while cupsd restarts; the test puts it back, whatever happens.
        const std::string socket = PrivateCupsd::shared().socketPath();
        const std::string away = socket + ".away";
        TestSupport::StandInTools lpadmin(
            "lpadmin", "/usr/sbin/lpadmin \"$@\" || exit $?\nmv '" + socket + "' '" + away + "'\n");
        // Moves the socket back from its destructor, so it comes back even when a check returns
        // early; a second call finds no source, and the ignored error_code keeps rename from
        // throwing.
        struct PutBack {
            std::string from;
            std::string to;
            void now() const
            {
                GuiThreadGuard::TestCodeMayBlock files;
                std::error_code ignored;
                std::filesystem::rename(from, to, ignored);
            }
            ~PutBack() { now(); }
        } putBack { away, socket };

        {
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().addQueueWithPPD("Unread", "optionsui-office.ppd");
        }
        Editor editor("Unread");
        QVERIFY(editor.loaded());
        QVERIFY(editor.model->state());
        // Picks the opposite of the queue's current OutputOrder so the edit is a real change in
        // any starting state.
        const std::string wanted = editor.model->state()->queueValue("OutputOrder") == "Reverse" ? "Normal" : "Reverse";
        editor.model->set(editor.row("OutputOrder")->row(), QString::fromStdString(wanted));
        editor.view->openApplySheet();
        QTest::mouseClick(editor.view->applySheet()->findChild<QPushButton*>("applySheet.apply"), Qt::LeftButton);
        // Neither verified nor failed: said as such, with no alert.
        QTRY_VERIFY_WITH_TIMEOUT(
            editor.lines.last().startsWith("lpadmin ran; the result could not be read back: "), cupsTimeout);
        QTRY_VERIFY(!editor.model->isApplying());
        QCOMPARE(editor.model->rowStatus().count(QStringLiteral("OutputOrder")), 0u);
        QVERIFY(!editor.view->failureAlert());
        QCOMPARE(editor.model->changeCount(), 0);

        // cupsd answers again: the editor loads the queue as it now is.
        putBack.now();
        QTRY_VERIFY_WITH_TIMEOUT(editor.model->state() && !editor.model->loadError()
                && editor.model->state()->queueValue("OutputOrder") == wanted,
            cupsTimeout);
        QVERIFY(editor.row("OutputOrder"));
        QCOMPARE(editor.model->rowStatus().count(QStringLiteral("OutputOrder")), 0u);
    }

    void messagesThatLookLikeMarkupAreShownAsWritten()
    {
        // A message that looks like markup; each place that shows it must show the tags as
        // written.
        const QString message = "lpadmin: <b>Bad</b> value for <i>OutputOrder</i>";
        TestSupport::StandInTools lpadmin("lpadmin", "echo '" + message.toStdString() + "' >&2\nexit 1\n");
        Editor editor("Office");
        QVERIFY(editor.loaded());
        editor.model->set(editor.row("OutputOrder")->row(), "Reverse");
        // Applies through the model directly, without the sheet.
        QCoro::waitFor(editor.model->apply());
        QTRY_VERIFY(editor.view->failureAlert());
        QCOMPARE(shownAs(editor.view->failureAlert()->informativeText()), message);
        QCOMPARE(editor.detail("OutputOrder"), message);
        // The detail label uses Qt::PlainText, so the tags show literally.
        QCOMPARE(editor.row("OutputOrder")->detailLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(shownAs(editor.row("OutputOrder")->indicator()->toolTip()), message);
        QCOMPARE(editor.row("OutputOrder")->indicator()->accessibleName(), "Not applied: " + message);
        editor.view->failureAlert()->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(!editor.model->failure());
    }

    void validationWinsOverAFailedStatus()
    {
        TestSupport::StandInTools lpadmin;
        // lpadmin cannot be started at all, so the apply fails before any command runs.
        lpadmin.unstartable("lpadmin");
        Editor editor("Office");
        QVERIFY(editor.loaded());
        QTest::keyClicks(editor.find("option.UserCode"), "12");
        // The model applies what it is given; the thrown apply keeps the text.
        QCoro::waitFor(editor.model->apply());
        QVERIFY(editor.model->rowStatus().at("UserCode").isFailed());
        // The row's validation message stays in the detail over the failure, while the indicator
        // shows the failure.
        QCOMPARE(editor.detail("UserCode"), QString("At least 4 characters"));
        QCOMPARE(symbolOf(editor.row("UserCode")->indicator()), QString("xmark.circle.fill"));
        QTRY_VERIFY(editor.view->failureAlert());
    }

    void aNewViewShowsAFailureRaisedWithoutOne()
    {
        TestSupport::StandInTools lpadmin("lpadmin", "exit 2\n");
        // A model with no view: it loads, gets one pair and fails its apply, with the failure held
        // on the model.
        auto model = OptionsModel::create("Office", {});
        QCoro::waitFor(model->load());
        model->setCustomEntry("OutputOrder=Reverse");
        model->addCustomEntry();
        QCoro::waitFor(model->apply());
        QVERIFY(model->failure());
        OptionsView view(model);
        // A failure raised before any view existed is shown only once a view is shown.
        QVERIFY(!view.failureAlert());
        view.show();
        QVERIFY(view.failureAlert());
        // With nothing on stderr, the informative text is the full command followed by its exit
        // status.
        QCOMPARE(view.failureAlert()->informativeText(),
            QString("/usr/sbin/lpadmin -p Office -o OutputOrder=Reverse exited 2"));
        view.failureAlert()->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(!model->failure());
    }

    // A queue of two thousand options: the form makes the rows on screen and
    // near it, Tab and Shift+Tab reach rows not made yet, and an edit
    // outlives its row going out of sight.
    void aLargeFormMakesTheRowsItShows()
    {
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            const TemporaryDirectory folder;
            // A PPD with 2000 options in a temporary folder; lpadmin -P gives it to cupsd, -E
            // enables the queue, and its device is /dev/null.
            const std::string ppd = folder.write("many.ppd", TestSupport::manyOptions(2000));
            PrivateCupsd::shared().mustRun(
                DudiVed::CupsTools::lpadminPath, { "-p", "Many", "-E", "-v", "file:///dev/null", "-P", ppd });
        }
        Editor editor("Many");
        QVERIFY(editor.loaded());
        auto* form = editor.find<QScrollArea>("options.form");
        const std::size_t total = editor.model->rowCount();
        // The model has more than 2000 rows, but fewer than a tenth are made at load, starting
        // with the form's first row.
        QVERIFY(total > 2000);
        const std::size_t made = editor.view->rows().size();
        QVERIFY2(made > 0 && made < total / 10, qPrintable(QString::number(made)));
        const std::string firstKey = editor.model->sections().front().rows.front().key;
        QCOMPARE(editor.view->rows().front()->row().key, firstKey);

        // An edit, then Tab from row to row down to one not made at first.
        auto* first = qobject_cast<QComboBox*>(editor.row("Setting0")->control());
        first->setFocus();
        // Down on Setting0 stores Choice1 as pending, an edit that must survive the row being
        // dropped later.
        QTest::keyClick(first, Qt::Key_Down);
        QCOMPARE(editor.model->pending().at("Setting0"), QString("Choice1"));
        // Twenty rows past the number made at load, so it cannot exist yet. Tab is pressed from
        // whatever has focus until it is reached, with 400 presses as a bound; it must then be
        // fully in view.
        const QString far = QString("Setting%1").arg(made + 20);
        for (int i = 0; i < 400 && QApplication::focusWidget()->objectName() != "option." + far; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* reached = QApplication::focusWidget();
        QCOMPARE(reached->objectName(), "option." + far);
        QVERIFY(inView(form, reached));

        // At the end of the form: its last rows are made, the first ones are
        // gone; the row with the focus stays.
        auto* bar = form->verticalScrollBar();
        // At the bottom, the last rows are made and Setting0 is dropped, but the focused row is
        // kept and the total made stays under a tenth.
        bar->setValue(bar->maximum());
        QTRY_VERIFY(!editor.view->isMakingRows());
        QCOMPARE(editor.view->rows().back()->row().key, editor.model->sections().back().rows.back().key);
        QVERIFY(!editor.find("option.Setting0"));
        QCOMPARE(QApplication::focusWidget(), reached);
        QVERIFY(editor.view->rows().size() < total / 10);

        // From the top, Shift+Tab out of the manual entry reaches the last
        // row, and Tab out of "Apply…" at the end reaches the first.
        bar->setValue(0);
        QTRY_VERIFY(!editor.view->isMakingRows());
        auto* entry = editor.find("options.customEntry");
        entry->setFocus();
        // Shift+Tab from the manual entry, the first control after the rows, wraps back to the
        // form's last row and scrolls it into view.
        QTest::keyClick(entry, Qt::Key_Tab, Qt::ShiftModifier);
        OptionRowView* last = rowHolding(QApplication::focusWidget());
        QVERIFY(last);
        QCOMPARE(last->row().key, editor.model->sections().back().rows.back().key);
        QVERIFY(inView(form, QApplication::focusWidget()));
        auto* apply = editor.find("options.apply");
        apply->setFocus();
        // Tab from Apply…, the last control, reaches the form's first row.
        QTest::keyClick(apply, Qt::Key_Tab);
        OptionRowView* top = rowHolding(QApplication::focusWidget());
        QVERIFY(top);
        QCOMPARE(top->row().key, firstKey);

        // The edited row, made again, shows its pending value.
        auto* edited = editor.row("Setting0");
        // The remade Setting0 shows its pending Choice1 by its title and the pending dot.
        QCOMPARE(qobject_cast<QComboBox*>(edited->control())->currentText(), QString("Choice 1 of setting 1"));
        QCOMPARE(symbolOf(edited->indicator()), QString("circle.fill"));
        QTRY_VERIFY(!editor.view->isMakingRows());
        QVERIFY(grabInto(editor.view.get(), "optionsui-many"));
    }

    // Texts from the PPD cannot reorder the form or the confirmation: a
    // choice text with a direction override shows it escaped, a label with
    // right-to-left letters is isolated.
    void textsFromThePPDAreShownAsNames()
    {
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().addQueueWithPPD("Bidi", "bidi-texts.ppd");
        }
        Editor editor("Bidi");
        QVERIFY(editor.loaded());
        const QStringList entries = editor.pickerEntries("Duplex");
        QCOMPARE(entries.size(), 3);
        // The second Duplex entry must not be able to reorder the text around it, and the literal
        // letters from the PPD must still appear in it.
        QVERIFY2(!reorders(entries[1]) && entries[1].contains("egdE gnoL"), qPrintable(entries[1]));
        const QString title = editor.row("OutputBin")->findChild<QLabel*>("title")->text();
        // The OutputBin title is wrapped in U+2068 FIRST STRONG ISOLATE and U+2069 POP DIRECTIONAL
        // ISOLATE, and the control's accessible name is that same wrapped text.
        QVERIFY(title.startsWith(QChar(0x2068)) && title.endsWith(QChar(0x2069)));
        QCOMPARE(editor.row("OutputBin")->control()->accessibleName(), title);

        editor.model->set(editor.row("Duplex")->row(), "DuplexNoTumble");
        editor.view->openApplySheet();
        auto* sheet = editor.view->applySheet();
        QVERIFY(sheet);
        QStringList cells;
        for (auto* cell : sheet->findChild<QWidget*>("applySheet.grid")->findChildren<SelectableText*>())
            cells << cell->text();
        // No grid cell of the sheet may reorder the text around it, while the PPD's letters still
        // appear.
        QVERIFY2(std::none_of(cells.begin(), cells.end(), reorders), qPrintable(cells.join('|')));
        QVERIFY(cells.join('|').contains("egdE gnoL"));
        QVERIFY(grabInto(sheet, "optionsui-bidi-sheet"));
        // Closes the sheet without applying.
        sheet->reject();
    }

    void droppingTheViewWhileItApplies()
    {
        // HeldTool keeps lpadmin from finishing until open() is called, so the apply is still
        // running when the Editor goes.
        const HeldTool lpadmin("lpadmin", DudiVed::CupsTools::lpadminPath);
        auto editor = std::make_unique<Editor>("Office");
        QVERIFY(editor->loaded());
        editor->model->set(editor->row("OutputOrder")->row(), "Reverse");
        editor->view->openApplySheet();
        QTest::keyClick(editor->view->applySheet(), Qt::Key_Return);
        QTRY_VERIFY(editor->model->isApplying());
        QVERIFY(grabInto(editor->view.get(), "optionsui-applying"));
        // The log is read after the Editor is gone, so the copy must still get the line written
        // when the apply finishes.
        Lines lines = editor->lines;
        std::weak_ptr<OptionsModel> model = editor->model;
        // Destroys the view and drops the Editor's reference to the model; the weak_ptr shows the
        // model is still alive while its apply runs.
        editor.reset();
        QVERIFY(!model.expired());
        lpadmin.open();
        // Once lpadmin is let through, the apply finishes and logs, and only then is the model
        // released.
        QTRY_VERIFY(lines.last().startsWith("Set 1 option on Office in "));
        QTRY_VERIFY(model.expired());
    }
};

// QTEST_MAIN creates a QApplication, which the widgets need, and runs the slots; the .moc include
// is needed because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(OptionsViewTests)
#include "OptionsViewTests.moc"
