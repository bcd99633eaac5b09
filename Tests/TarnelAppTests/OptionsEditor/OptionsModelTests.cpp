// OptionsModel against a private cupsd: loading a PPD queue and a raw queue,
// the editing rules, manual pairs, the change list with its summaries and
// masking, and applying for real with per-key verdicts, failure alerts and
// a model that goes away while its apply runs.
#include "AppTestSupport.h"
#include "GuiThreadGuard.h"
#include "Support/PrivateCupsd.h"
#include "Support/StandInTools.h"
#include "TarnelApp/OptionsEditor/OptionsModel.h"

#include "DudiVed/Base/Platform.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

#include <memory>

using DudiVed::OptionRow;
using TestSupport::PrivateCupsd;
using namespace AppTestSupport;

namespace {

// Scans every section in order and returns the first row whose key matches, or null when no
// section holds that key. Tests that keep a row across later edits copy it (`*findRow(...)`)
// instead of holding the pointer.
const OptionRow* findRow(const OptionsModel& model, const std::string& key)
{
    for (const auto& section : model.sections())
        for (const auto& row : section.rows)
            if (row.key == key) return &row;
    return nullptr;
}

// Section titles in display order, turned into QStrings so they can be compared with QStringList
// literals.
QStringList titles(const OptionsModel& model)
{
    QStringList list;
    for (const auto& section : model.sections())
        list << QString::fromStdString(section.title);
    return list;
}

// A row that no loaded state knows: a picker for any key.
OptionRow pickerRow(const std::string& key)
{
    // The label is the key itself and the picker has no choices. This lets set and value be tried
    // on keys that no loaded state has: before any load, or on a queue that does not exist.
    OptionRow row;
    row.key = key;
    row.label = key;
    row.control = DudiVed::OptionControl::picker({});
    return row;
}

// Collects the messages of the "options" log category while it lives, each
// with its level: "info: ..." or "critical: ...".
struct LogCapture {
    // Static because QtMessageHandler is a plain function pointer, so the handler lambda cannot
    // capture `this`. It reaches the list only through this pointer, which means one LogCapture
    // may be live at a time: a second would redirect it, and the first one's destructor would
    // clear it.
    static inline QStringList* target = nullptr;
    QStringList messages;
    // The handler that was installed before this capture; the destructor puts it back.
    QtMessageHandler previous;
    LogCapture()
    {
        target = &messages;
        previous
            = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
                  // Messages from other categories, and any message after the destructor clears
                  // target, are dropped here rather than handed to the previous handler.
                  if (!target || QByteArray(context.category) != "org.tarnel.Tarnel.options") return;
                  // Warnings, debug and fatal messages get "other: ", so a pattern anchored on
                  // "info: " or "critical: " never matches them.
                  const char* level = type == QtInfoMsg ? "info: " : type == QtCriticalMsg ? "critical: " : "other: ";
                  target->append(QLatin1String(level) + message);
              });
    }
    ~LogCapture()
    {
        // Restores the earlier handler before target is cleared.
        qInstallMessageHandler(previous);
        target = nullptr;
    }
    // The one message that matches the pattern, or an empty text.
    QString matching(const QString& pattern) const
    {
        // Anchored, so the pattern has to cover the whole message. For example, "info: apply 5
        // options on Apply with lpadmin" would not match if the message carried any trailing text.
        const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
        const QStringList found = messages.filter(expression);
        // Two or more matches give an empty text, just as none does, so a log line written twice
        // fails the same check as a missing one.
        return found.size() == 1 ? found.first() : QString();
    }
};

QString queueValue(const OptionsModel& model, const std::string& key)
{
    return QString::fromStdString(model.state()->queueValue(key).value_or("<none>"));
}

} // namespace

// Each test makes its own model. Queues live in one private cupsd shared by the whole run, so a
// queue added or changed by one test is still there for the tests that follow.
class OptionsModelTests : public QObject {
    Q_OBJECT

private slots:
    // Starts the shared cupsd once, with the queues that addOptionsQueues adds. "Office" and "Raw"
    // are used below without ever being added, so they come from this setup.
    void initTestCase() { setUpCupsd(addOptionsQueues); }

    // The guard's counter adds up over the whole run and is checked only here. A nonzero count
    // therefore fails the run without naming which test blocked the GUI thread.
    void cleanupTestCase()
    {
        // Every load, lpadmin run and read-back of the model ran on a worker.
        QCOMPARE(GuiThreadGuard::violations.load(), 0);
    }

    // Before load() there is no state and there are no sections. One load emits sectionsChanged
    // exactly once and writes exactly one report line.
    void loadsAPPDQueueAndARawQueue()
    {
        Lines office;
        auto model = OptionsModel::create("Office", office.report());
        QVERIFY(!model->state());
        QVERIFY(model->sections().empty());
        QSignalSpy sections(model.get(), &OptionsModel::sectionsChanged);
        QCoro::waitFor(model->load());
        QVERIFY(model->state());
        QVERIFY(!model->loadError());
        QCOMPARE(sections.count(), 1);
        QCOMPARE(titles(*model).mid(0, 3), (QStringList { "General", "Paper", "Finishing" }));
        QCOMPARE(titles(*model).last(), QString("Installable Options"));
        // The row total across all sections must equal the count in the report line. For example,
        // 30 rows would give "Loaded 30 options for Office in ".
        int rows = 0;
        for (const auto& section : model->sections())
            rows += static_cast<int>(section.rows.size());
        QVERIFY(office.last().startsWith(QString("Loaded %1 options for Office in ").arg(rows)));
        QCOMPARE(office.lines->size(), 1);

        const OptionRow* pageSize = findRow(*model, "PageSize");
        QVERIFY(pageSize);
        // value() comes back as an optional QString. With no edit pending, it is the queue's own
        // default.
        QCOMPARE(model->value(*pageSize), std::optional<QString>("Letter"));
        QVERIFY(findRow(*model, "UserCode")->isSecret());

        Lines raw;
        auto rawModel = OptionsModel::create("Raw", raw.report());
        QCoro::waitFor(rawModel->load());
        // A queue without a PPD shows only the IPP and Policies sections.
        QCOMPARE(titles(*rawModel), (QStringList { "IPP", "Policies" }));
        QVERIFY(raw.last().startsWith("Loaded "));
        QVERIFY(raw.last().contains(" options for Raw in "));
    }

    // Deleting the queue between two loads makes the second load fail. The earlier state, sections
    // and both pending changes survive the failure. Re-adding the queue lets a third load succeed,
    // and the edits are still there.
    void aFailedLoadKeepsEarlierRowsAndEdits()
    {
        addQueue("Shortlived");
        Lines lines;
        LogCapture log;
        auto model = OptionsModel::create("Shortlived", lines.report());
        QCoro::waitFor(model->load());
        QVERIFY(model->state());
        // On failure this prints every captured message, so the actual log line can be seen.
        QVERIFY2(!log.matching(R"(info: loaded \d+ options for Shortlived in \d+\.\d{3} s)").isEmpty(),
            qPrintable(log.messages.join('\n')));
        const auto rowsBefore = model->sections();
        // A hand-built row for copies-default, so the edit does not depend on which rows this
        // fresh queue shows.
        model->set(pickerRow("copies-default"), "3");
        model->setCustomEntry("media=A4");
        // One row edit plus one manual pair: the two changes counted after the failed load.
        model->addCustomEntry();

        lpadmin({ "-x", "Shortlived" });
        QCoro::waitFor(model->load());
        QVERIFY(model->loadError());
        QVERIFY(lines.last().startsWith("ERROR: "));
        // The report line is exactly "ERROR: " followed by loadError(). The critical log line
        // carries the same text after "load failed for Shortlived: ".
        QCOMPARE(lines.last(), QString("ERROR: ") + *model->loadError());
        QCOMPARE(log.messages.last(), "critical: load failed for Shortlived: " + *model->loadError());
        QVERIFY(model->state());
        QCOMPARE(model->sections(), rowsBefore);
        QCOMPARE(model->changeCount(), 2);

        addQueue("Shortlived");
        QCoro::waitFor(model->load());
        QVERIFY(!model->loadError());
        QVERIFY(lines.last().startsWith("Loaded "));
        QCOMPARE(model->changeCount(), 2);

        // A queue that never loaded keeps no state.
        auto missing = OptionsModel::create("NoSuchQueue", lines.report());
        QCoro::waitFor(missing->load());
        QVERIFY(!missing->state());
        QVERIFY(missing->loadError());
        QVERIFY(missing->sections().empty());
    }

    void editsStayPendingOnlyWhileTheyDiffer()
    {
        // An empty report: these tests check the model only, not report lines.
        auto model = OptionsModel::create("Office", {});
        QCoro::waitFor(model->load());
        const OptionRow pageSize = *findRow(*model, "PageSize");
        const OptionRow edge = *findRow(*model, "EdgeToEdge");
        // Counts rowStatusChanged across the three set calls below.
        QSignalSpy statuses(model.get(), &OptionsModel::rowStatusChanged);

        model->set(pageSize, "A4");
        QCOMPARE(model->changeCount(), 1);
        QVERIFY(model->hasChanges());
        QCOMPARE(model->value(pageSize), std::optional<QString>("A4"));
        model->set(edge, "True");
        QCOMPARE(model->changeCount(), 2);
        // Back to the queue's own value: no longer a change.
        model->set(pageSize, "Letter");
        // Setting PageSize back to the queue's "Letter" removes it from pending. Only EdgeToEdge
        // is left, so the count is 1.
        QCOMPARE(model->changeCount(), 1);
        QCOMPARE(model->pending().count("PageSize"), 0u);
        // Every set tells the observers of row statuses, status or not.
        QCOMPARE(statuses.count(), 3);

        // Typed fields: the text stays while its value differs.
        const OptionRow userCode = *findRow(*model, "UserCode");
        // For this PPD custom field, the raw text goes to fieldText and "Custom." plus the text
        // goes to pending. An invalid text still counts as a change while hasErrors() reports it.
        model->setFieldText("12", userCode);
        QCOMPARE(model->pending().at("UserCode"), QString("Custom.12"));
        QCOMPARE(model->fieldText().at("UserCode"), QString("12"));
        QVERIFY(model->hasErrors()); // a passcode of 4 to 8 digits
        // Two changes: EdgeToEdge and UserCode. PageSize was already reverted.
        QCOMPARE(model->changeCount(), 2);
        // A non-digit inside is still an error. "1234" is four digits, inside the range, and
        // clears it.
        model->setFieldText("12a4", userCode);
        QVERIFY(model->hasErrors());
        model->setFieldText("1234", userCode);
        QVERIFY(!model->hasErrors());
        // Emptied: the field's first choice, which the queue already has.
        model->setFieldText("", userCode);
        QCOMPARE(model->pending().count("UserCode"), 0u);
        QCOMPARE(model->fieldText().count("UserCode"), 0u);
        // With no pending value, value() falls back to the queue's "None".
        QCOMPARE(model->value(userCode), std::optional<QString>("None"));

        const OptionRow darkness = *findRow(*model, "Darkness");
        // Darkness gets the same "Custom." prefix as UserCode.
        model->setFieldText("12", darkness);
        QCOMPARE(model->pending().at("Darkness"), QString("Custom.12"));
        model->setFieldText("", darkness);
        QCOMPARE(model->pending().count("Darkness"), 0u); // "Normal", the queue's value

        // Revert clears both maps: the pending values and the texts typed into fields.
        model->revert();
        QVERIFY(!model->hasChanges());
        QVERIFY(model->fieldText().empty());
    }

    void numberFieldsOfIPPAndPolicyRows()
    {
        // The raw queue's IPP and policy number rows take plain numbers, with no "Custom." prefix.
        auto model = OptionsModel::create("Raw", {});
        QCoro::waitFor(model->load());
        const OptionRow* copies = findRow(*model, "copies-default");
        QVERIFY(copies && copies->control.customField());
        model->setFieldText("7", *copies);
        QCOMPARE(model->pending().at("copies-default"), QString("7"));
        // An emptied IPP number sends nothing; the field stays empty.
        model->setFieldText("", *copies);
        QCOMPARE(model->pending().count("copies-default"), 0u);
        // Unlike a PPD field, an emptied IPP field keeps an empty entry in fieldText, even though
        // nothing is pending.
        QCOMPARE(model->fieldText().at("copies-default"), QString());
        QVERIFY(!model->hasChanges());

        const OptionRow* quota = findRow(*model, "job-quota-period");
        QVERIFY(quota);
        model->setFieldText("60", *quota);
        QCOMPARE(model->pending().at("job-quota-period"), QString("60"));
        model->setFieldText("", *quota);
        // The policy row's empty text stands for "0", which is the queue's value, so nothing is
        // pending. A non-number such as "x" is an error.
        QCOMPARE(model->pending().count("job-quota-period"), 0u); // "0", the queue's value
        model->setFieldText("x", *quota);
        QVERIFY(model->hasErrors());
    }

    void withoutAStateEveryValueIsPending()
    {
        // No load: with no state to compare against, every value set counts as a change.
        auto model = OptionsModel::create("Office", {});
        model->set(pickerRow("media"), "A4");
        model->set(pickerRow("Duplex"), "None");
        model->set(pickerRow("copies-default"), "1");
        QCOMPARE(model->changeCount(), 3);
        QCOMPARE(model->value(pickerRow("media")), std::optional<QString>("A4"));
        // A key never set has no value at all. There is no queue value to fall back on.
        QCOMPARE(model->value(pickerRow("sides")), std::nullopt);
        model->setCustomEntry("b=2");
        model->addCustomEntry();
        model->setCustomEntry("a=1");
        model->addCustomEntry();
        QStringList order;
        for (const auto& change : model->changes())
            order << QString::fromStdString(change.key + "=" + change.value);
        // The expected list does not follow the order of set (media, Duplex, copies-default). Row
        // changes come in byte order of key, so "Duplex" sorts before "copies-default" because
        // uppercase comes first. Manual pairs follow in the order they were added: "b" before "a".
        QCOMPARE(order, (QStringList { "Duplex=None", "copies-default=1", "media=A4", "b=2", "a=1" }));
        // Without a state there are no summaries and no override notes.
        QVERIFY(model->changeSummaries().empty());
        QVERIFY(!model->overrideNote(pickerRow("media")));
    }

    // An empty error column means the entry is accepted, and key and value give the expected pair.
    // Otherwise key and value stay empty and the error text is expected.
    void manualEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        // Blanks and tabs at both ends are trimmed. A line break at the start is not, as the "line
        // break not trimmed" row shows.
        QTest::newRow("trimmed") << " \tmedia=A4 \t"
                                 << "media"
                                 << "A4"
                                 << "";
        QTest::newRow("empty value") << "media="
                                     << "media"
                                     << ""
                                     << "";
        // The split is at the first '=', so any later '=' stays in the value.
        QTest::newRow("equals in value") << "a=b=c"
                                         << "a"
                                         << "b=c"
                                         << "";
        // Only the outer ends are trimmed: the inner blank of "a b" stays, and the trailing one
        // goes.
        QTest::newRow("value keeps inner blanks") << "x=a b "
                                                  << "x"
                                                  << "a b"
                                                  << "";
        QTest::newRow("no equals") << "media"
                                   << ""
                                   << ""
                                   << "Use keyword=value";
        // An entry that starts with '=' has an empty key and gets the same message as one with no
        // '=' at all.
        QTest::newRow("leading equals") << "=A4"
                                        << ""
                                        << ""
                                        << "Use keyword=value";
        QTest::newRow("blank only") << "   "
                                    << ""
                                    << ""
                                    << "Use keyword=value";
        QTest::newRow("space in key") << "Media Type=A4"
                                      << ""
                                      << ""
                                      << "Keyword can't contain spaces";
        // The blank before '=' stays in the key "media ", because trimming applies only to the
        // whole entry's ends.
        QTest::newRow("space before equals") << "media = A4"
                                             << ""
                                             << ""
                                             << "Keyword can't contain spaces";
        QTest::newRow("line break in key") << "me\ndia=A4"
                                           << ""
                                           << ""
                                           << "Keyword can't contain spaces";
        // A leading "\n" is not trimmed, so it becomes part of the key and is reported as a space
        // in the key.
        QTest::newRow("line break not trimmed") << "\nmedia=A4"
                                                << ""
                                                << ""
                                                << "Keyword can't contain spaces";
        // lpadmin would write a line break into printers.conf or the PPD as a
        // line of its own.
        QTest::newRow("line break in value") << "job-hold-until-default=no-hold\nDenyUser root"
                                             << ""
                                             << ""
                                             << "Value can't contain line breaks";
        // A trailing "\r" is not trimmed either, and counts as a line break in the value.
        QTest::newRow("carriage return at the end") << "media=A4\r"
                                                    << ""
                                                    << ""
                                                    << "Value can't contain line breaks";
        // U+2028, the Unicode line separator, counts as a line break just as "\n" does.
        QTest::newRow("line separator in value") << QString("JobLabel=a") + QChar(0x2028) + "b"
                                                 << ""
                                                 << ""
                                                 << "Value can't contain line breaks";
        // A tab inside a value gets the control-character message. Tabs at the ends are trimmed
        // away, as in the first row.
        QTest::newRow("tab in value") << "JobLabel=Custom.a\tb"
                                      << ""
                                      << ""
                                      << "Value can't contain tabs or other control characters";
        // DEL (0x7f) counts as a control character, like the characters below 0x20.
        QTest::newRow("delete in value") << "JobLabel=a\x7f"
                                         << ""
                                         << ""
                                         << "Value can't contain tabs or other control characters";
        QTest::newRow("escape in key") << "Job\x1bLabel=x"
                                       << ""
                                       << ""
                                       << "Keyword can't contain control characters";
    }

    // An accepted entry becomes one pair with no status: the entry field and its error are
    // cleared, and it counts as one change. A refused entry adds nothing and keeps the typed text,
    // so it can be corrected.
    void manualEntries()
    {
        QFETCH(QString, entry);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, error);
        auto model = OptionsModel::create("Office", {});
        model->setCustomEntry(entry);
        model->addCustomEntry();
        if (error.isEmpty()) {
            QCOMPARE(model->customPairs().size(), 1u);
            QCOMPARE(model->customPairs()[0].key, key);
            QCOMPARE(model->customPairs()[0].value, value);
            QVERIFY(!model->customPairs()[0].status);
            QCOMPARE(model->customEntry(), QString());
            QVERIFY(!model->customEntryError());
            QCOMPARE(model->changeCount(), 1);
        } else {
            QVERIFY(model->customPairs().empty());
            QCOMPARE(model->customEntryError(), std::optional<QString>(error));
            QCOMPARE(model->customEntry(), entry);
        }
    }

    void manualPairsLongerThanAJobGetsAreRefused()
    {
        auto model = OptionsModel::create("Office", {});
        // The length check is tested on a loaded Office queue.
        QCoro::waitFor(model->load());
        // A job gets 40 bytes of a PPD default.
        const QString tooLong = "joblabel=Custom." + QString(34, 'x');
        model->setCustomEntry(tooLong);
        model->addCustomEntry();
        QVERIFY(model->customPairs().empty());
        QCOMPARE(model->customEntryError(), std::optional<QString>("At most 40 characters"));
        QCOMPARE(model->customEntry(), tooLong);
        model->setCustomEntry("JobLabel=Custom." + QString(33, 'x'));
        model->addCustomEntry();
        QCOMPARE(model->customPairs().size(), 1u);
        QVERIFY(!model->customEntryError());
    }

    // A refused entry's error is cleared by the next accepted add. The same text added twice gives
    // two pairs with distinct ids, and each counts as a change.
    void pairsAreCountedRemovedAndMessagesCleared()
    {
        auto model = OptionsModel::create("Office", {});
        model->setCustomEntry("nope");
        model->addCustomEntry();
        QVERIFY(model->customEntryError());
        for (int i = 0; i < 2; ++i) {
            model->setCustomEntry("media=A4");
            model->addCustomEntry();
        }
        QVERIFY(!model->customEntryError());
        QCOMPARE(model->customPairs().size(), 2u);
        QVERIFY(model->customPairs()[0].id != model->customPairs()[1].id);
        QCOMPARE(model->changeCount(), 2);
        // Removal goes by the pair itself. With two identical pairs, only one goes, so the count
        // drops from 2 to 1.
        model->removeCustomPair(model->customPairs()[0]);
        QCOMPARE(model->changeCount(), 1);
        // These pairs have no outcome yet, so revert removes all of them.
        model->revert();
        QVERIFY(model->customPairs().empty());
    }

    // Keys and choices typed in lower case are matched to the PPD's spelling. "pagesize=legal" is
    // sent as PageSize=Legal, and "Custom.+07" as Custom.7.
    void manualPairsInAnyCaseAreSentInThePPDsSpellingAndMasked()
    {
        {
            // Adding the queue directly blocks on cupsd. The scope keeps GuiThreadGuard from
            // counting it.
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().addQueueWithPPD("Spelling", "optionsui-office.ppd");
        }
        Lines lines;
        auto model = OptionsModel::create("Spelling", lines.report());
        QCoro::waitFor(model->load());
        // A code without "Custom." is no value cupsd keeps: refused, and
        // masked in the refusal.
        model->setCustomEntry("usercode=8765");
        model->addCustomEntry();
        // Without "Custom." the code is no choice of UserCode and is refused. Even the refusal
        // text shows the code as four bullets.
        QCOMPARE(model->customEntryError(), std::optional<QString>("UserCode has no choice “••••”"));
        for (const char* entry : { "pagesize=legal", "usercode=Custom.8765", "darkness=Custom.+07" }) {
            model->setCustomEntry(entry);
            model->addCustomEntry();
        }
        // The code typed in another case is a secret all the same: masked in
        // the grid, the command and the pair's row.
        const auto summaries = model->changeSummaries();
        // Three summaries, one per accepted pair, in the order the pairs were added.
        QCOMPARE(summaries.size(), 3u);
        QCOMPARE(summaries[0],
            (OptionsModel::ChangeSummary { "PageSize", "Media Size (PageSize)", "US Letter", "US Legal" }));
        QCOMPARE(summaries[1], (OptionsModel::ChangeSummary { "UserCode", "User Code (UserCode)", "None", "••••" }));
        QCOMPARE(model->displayCommand(),
            QString("/usr/sbin/lpadmin -p Spelling -o PageSize=Legal -o UserCode=Custom.•••• -o Darkness=Custom.7"));
        // A secret value is pending, so a warning is offered.
        QVERIFY(model->secretWarning());

        QCoro::waitFor(model->apply());
        QCOMPARE(model->rowStatus().at("PageSize"), OptionsModel::RowStatus::applied());
        QCOMPARE(model->rowStatus().at("Darkness"), OptionsModel::RowStatus::applied());
        QCOMPARE(model->rowStatus().at("UserCode"), OptionsModel::RowStatus::applied());
        // Pair statuses are indexed in the order added: 0 is pagesize and 2 is darkness.
        QCOMPARE(model->customPairs()[0].status, OptionsModel::RowStatus::applied());
        QCOMPARE(model->customPairs()[2].status, OptionsModel::RowStatus::applied());
        // What cupsd stored, read by lpoptions: the PPD's own spelling.
        {
            GuiThreadGuard::TestCodeMayBlock check;
            // lpoptions -l marks the current choice with '*', so "*Legal" means Legal is stored as
            // the default, in the PPD's own spelling.
            const auto listed = PrivateCupsd::shared().mustRun("/usr/bin/lpoptions", { "-p", "Spelling", "-l" });
            const std::string text = listed.message();
            QVERIFY2(text.find("*Legal") != std::string::npos, text.c_str());
        }
        // The stored code is shown as bullets wherever it appears later.
        const auto& state = *model->state();
        const auto* userCode = findRow(*model, "UserCode");
        // The mask accepts the raw code or the "Custom."-prefixed one. "8765" gives four bullets,
        // and "Custom.87654" gives five, one per digit.
        QCOMPARE(state.display(std::string("8765"), *userCode), std::string("••••"));
        QCOMPARE(state.display(std::string("Custom.87654"), *userCode), std::string("•••••"));
        QCOMPARE(state.display(state.queueValue("UserCode"), *userCode), std::string("••••"));
        // No report line from load or apply contains the code.
        for (const QString& line : *lines.lines)
            QVERIFY2(!line.contains("8765"), qPrintable(line));
    }

    void aQueueDeletedWhileTheEditorIsOpenIsNotRecreated()
    {
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().addQueueWithPPD("Doomed", "optionsui-office.ppd");
        }
        Lines lines;
        auto model = OptionsModel::create("Doomed", lines.report());
        QCoro::waitFor(model->load());
        model->set(*findRow(*model, "PageSize"), "A4");
        {
            GuiThreadGuard::TestCodeMayBlock deleteIt;
            // Deleting the queue after load, with an edit pending, makes apply target a queue that
            // is gone.
            PrivateCupsd::shared().mustRun(DudiVed::CupsTools::lpadminPath, { "-x", "Doomed" });
        }
        QCoro::waitFor(model->apply());
        QVERIFY(model->failure());
        QVERIFY(model->rowStatus().at("PageSize").isFailed());
        QVERIFY(lines.last().startsWith("ERROR: "));
        // The edit stays pending, and lpadmin did not bring the queue back.
        QCOMPARE(model->pending().count("PageSize"), 1u);
        // This scope lasts to the end of the test and covers the lpstat run.
        GuiThreadGuard::TestCodeMayBlock check;
        const auto listed = DudiVed::CupsTools::run("/usr/bin/lpstat", { "-p", "Doomed" });
        // lpstat failing shows that the apply did not create a new queue named Doomed.
        QVERIFY(!listed.succeeded());
    }

    void editsOnAQueueDeletedAndAddedAgainAreNotApplied()
    {
        // Returns the first "PageSize/" line that lpoptions -l prints, or an empty text when there
        // is none.
        const auto pageSize = [] {
            GuiThreadGuard::TestCodeMayBlock check;
            const auto listed = PrivateCupsd::shared().mustRun("/usr/bin/lpoptions", { "-p", "Reborn", "-l" });
            const auto& out = listed.standardOutput;
            const auto line
                = QString::fromUtf8(reinterpret_cast<const char*>(out.data()), static_cast<qsizetype>(out.size()))
                      .split('\n')
                      .filter(QRegularExpression("^PageSize/"));
            return line.value(0);
        };
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().addQueueWithPPD("Reborn", "optionsui-office.ppd");
        }
        Lines lines;
        auto model = OptionsModel::create("Reborn", lines.report());
        QCoro::waitFor(model->load());
        model->set(*findRow(*model, "PageSize"), "A4");
        {
            GuiThreadGuard::TestCodeMayBlock replace;
            PrivateCupsd::shared().mustRun(DudiVed::CupsTools::lpadminPath, { "-x", "Reborn" });
            // Same name and same PPD, but a new queue. The model's pending edit was made against
            // the deleted one.
            PrivateCupsd::shared().addQueueWithPPD("Reborn", "optionsui-office.ppd");
        }
        const QString before = pageSize();
        // The new queue starts with Letter as its default.
        QVERIFY2(before.contains("*Letter"), qPrintable(before));
        QCoro::waitFor(model->apply());
        QVERIFY(model->failure());
        const QString message = model->failure()->message;
        QVERIFY2(
            message.contains("Reborn was deleted and added again since its options were loaded"), qPrintable(message));
        // The refusal is written into the row's status and the report line, and apply leaves the
        // new queue's PageSize unchanged.
        QCOMPARE(model->rowStatus().at("PageSize"), OptionsModel::RowStatus::failed(message));
        QCOMPARE(lines.last(), "ERROR: " + message);
        // The new queue is as it was made.
        QCOMPARE(pageSize(), before);
    }

    void summariesWarningAndCommandMaskSecrets()
    {
        auto model = OptionsModel::create("Office", {});
        QCoro::waitFor(model->load());
        model->set(*findRow(*model, "PageSize"), "A4");
        // Six digits for UserCode, so its summary and command show six bullets.
        model->setFieldText("123456", *findRow(*model, "UserCode"));
        model->setCustomEntry("UserCode=Custom.1234");
        model->addCustomEntry();
        model->setCustomEntry("my-option=plain text");
        model->addCustomEntry();

        // Row edits come first (PageSize, UserCode), then the pairs in the order added.
        const auto changes = model->changes();
        QCOMPARE(changes.size(), 4u);
        QVERIFY(!changes[0].isSecret);
        QVERIFY(changes[1].isSecret);
        QVERIFY(changes[2].isSecret); // a pair for the secret row is secret too
        QVERIFY(!changes[3].isSecret);

        const auto summaries = model->changeSummaries();
        QCOMPARE(summaries.size(), 4u);
        QCOMPARE(
            summaries[0], (OptionsModel::ChangeSummary { "PageSize", "Media Size (PageSize)", "US Letter", "A4" }));
        QCOMPARE(summaries[1], (OptionsModel::ChangeSummary { "UserCode", "User Code (UserCode)", "None", "••••••" }));
        // At least four bullets, as everywhere a secret is shown.
        QCOMPARE(summaries[2], (OptionsModel::ChangeSummary { "UserCode", "User Code (UserCode)", "None", "••••" }));
        // A key no row knows shows the key as its label and "—" as the old value.
        QCOMPARE(summaries[3], (OptionsModel::ChangeSummary { "my-option", "my-option", "—", "plain text" }));

        // A value containing a blank is quoted for the shell: my-option=plain text becomes
        // 'my-option="plain text"'.
        QCOMPARE(model->displayCommand(),
            QString("/usr/sbin/lpadmin -p Office -o PageSize=A4 -o UserCode=Custom.•••••• -o UserCode=Custom.•••• -o "
                    "'my-option=\"plain text\"'"));
        const QString root = QString::fromStdString(DudiVed::Platform::cupsServerRoot());
        // The warning names each secret change, so UserCode appears twice: once for the field and
        // once for the pair. It also names the queue's PPD under cupsServerRoot.
        QCOMPARE(model->secretWarning(),
            std::optional<QString>("UserCode, UserCode will be saved in plain text in " + root
                + "/ppd/Office.ppd as the queue default. Every user on this computer can read that file, and every "
                  "job on this queue will send it."));

        model->revert();
        // After revert no secret is pending, so there is no warning.
        QVERIFY(!model->secretWarning());
    }

    void applySetsAndVerifiesEveryKey()
    {
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().addQueueWithPPD("Apply", "optionsui-office.ppd");
        }
        Lines lines;
        auto model = OptionsModel::create("Apply", lines.report());
        QCoro::waitFor(model->load());
        model->set(*findRow(*model, "PageSize"), "A4");
        model->set(*findRow(*model, "EdgeToEdge"), "True");
        model->setFieldText("97531", *findRow(*model, "UserCode"));
        model->setCustomEntry("NoSuchOption=1");
        model->addCustomEntry();
        model->setCustomEntry("OutputOrder=Reverse");
        model->addCustomEntry();
        // Three row edits plus two pairs.
        QCOMPARE(model->changeCount(), 5);

        QSignalSpy applying(model.get(), &OptionsModel::isApplyingChanged);
        QSignalSpy failures(model.get(), &OptionsModel::failureChanged);
        LogCapture log;
        // Started but not awaited yet. The checks below see the state apply sets before it first
        // waits on lpadmin.
        auto task = model->apply();
        // Until the run returns, every key of the apply is applying.
        QVERIFY(model->isApplying());
        QCOMPARE(model->rowStatus().at("PageSize"), OptionsModel::RowStatus::applying());
        QCOMPARE(model->rowStatus().at("NoSuchOption"), OptionsModel::RowStatus::applying());
        // A pair for a shown row marks that row too.
        QCOMPARE(model->rowStatus().at("OutputOrder"), OptionsModel::RowStatus::applying());
        QCOMPARE(model->customPairs()[0].status, OptionsModel::RowStatus::applying());
        // A second apply while one runs does nothing.
        QCoro::waitFor(model->apply());
        // One isApplyingChanged so far: the second apply neither toggled the flag nor started a
        // run.
        QCOMPARE(applying.count(), 1);
        // An edit made meanwhile is dropped when the apply returns; a pair
        // added meanwhile stays pending.
        model->set(*findRow(*model, "OutputOrder"), "Reverse");
        model->setCustomEntry("later=1");
        model->addCustomEntry();
        QCoro::waitFor(task);

        QVERIFY(!model->isApplying());
        QCOMPARE(applying.count(), 2);
        QCOMPARE(failures.count(), 0);
        QVERIFY(!model->failure());
        // Pending and field texts are empty, including the OutputOrder edit made while the apply
        // ran.
        QVERIFY(model->pending().empty());
        QVERIFY(model->fieldText().empty());
        QCOMPARE(queueValue(*model, "PageSize"), QString("A4"));
        QCOMPARE(queueValue(*model, "UserCode"), QString("Custom.97531"));
        QCOMPARE(queueValue(*model, "OutputOrder"), QString("Reverse"));
        QCOMPARE(model->rowStatus().at("PageSize"), OptionsModel::RowStatus::applied());
        QCOMPARE(model->rowStatus().at("EdgeToEdge"), OptionsModel::RowStatus::applied());
        QCOMPARE(model->rowStatus().at("UserCode"), OptionsModel::RowStatus::applied());
        QCOMPARE(model->rowStatus().at("OutputOrder"), OptionsModel::RowStatus::applied());
        const auto noSuch = OptionsModel::RowStatus::failed("Not applied: Apply has no option NoSuchOption");
        QCOMPARE(model->rowStatus().at("NoSuchOption"), noSuch);
        // Three pairs: the two applied ones with their outcomes, plus "later" with no status.
        QCOMPARE(model->customPairs().size(), 3u);
        QCOMPARE(model->customPairs()[0].status, noSuch);
        QCOMPARE(model->customPairs()[1].status, OptionsModel::RowStatus::applied());
        QVERIFY(!model->customPairs()[2].status);
        // Only the "later" pair counts. Pairs that already carry an outcome are not changes.
        QCOMPARE(model->changeCount(), 1);
        // The line gives failed against total (1 of 5), the failed keys, and the reason.
        QCOMPARE(lines.last(),
            QString("ERROR: 1 of 5 not applied on Apply: NoSuchOption — Not applied: Apply has no "
                    "option NoSuchOption"));
        QVERIFY(!lines.last().contains("Loaded"));
        // The log names the apply but never a value.
        QVERIFY(!log.matching(R"(info: apply 5 options on Apply with lpadmin)").isEmpty());
        QVERIFY2(!log.matching(R"(info: apply finished on Apply: 4 applied, 1 failed in \d+\.\d{3} s)").isEmpty(),
            qPrintable(log.messages.join('\n')));
        // No captured message contains any of the applied values.
        for (const auto& message : log.messages) {
            QVERIFY2(!message.contains("97531") && !message.contains("A4") && !message.contains("Reverse"),
                qPrintable(message));
        }

        // Revert keeps the pairs with an outcome and clears every status.
        model->revert();
        QCOMPARE(model->customPairs().size(), 2u);
        QVERIFY(model->rowStatus().empty());
        QVERIFY(!model->hasChanges());

        // One change that takes: the singular line; an applied row status.
        model->set(*findRow(*model, "PageSize"), "Legal");
        QCoro::waitFor(model->apply());
        // One change gives "1 option", in the singular.
        QVERIFY(lines.last().startsWith("Set 1 option on Apply in "));
        QCOMPARE(queueValue(*model, "PageSize"), QString("Legal"));

        // Nothing pending: nothing runs and nothing is reported.
        const auto reported = lines.lines->size();
        QCoro::waitFor(model->apply());
        QCOMPARE(lines.lines->size(), reported);
    }

    // lpadmin accepts every value, so no failure alert is raised. The read-back shows which values
    // did not take and marks those rows as failed.
    void valuesThatDoNotTakeFailWithoutAnAlert()
    {
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().addQueueWithPPD("Verify", "optionsui-office.ppd");
        }
        Lines lines;
        auto model = OptionsModel::create("Verify", lines.report());
        QCoro::waitFor(model->load());
        model->set(*findRow(*model, "PageSize"), "Bogus");
        model->set(*findRow(*model, "OutputOrder"), "Reverse");
        model->setFieldText("98765", *findRow(*model, "UserCode"));
        model->set(*findRow(*model, "EdgeToEdge"), "Maybe");
        QCoro::waitFor(model->apply());
        QVERIFY(!model->failure());
        QCOMPARE(model->rowStatus().at("OutputOrder"), OptionsModel::RowStatus::applied());
        // The read-back reports the value the queue still has, which for PageSize is "Letter".
        QCOMPARE(model->rowStatus().at("PageSize"), OptionsModel::RowStatus::failed("Not applied: still Letter"));
        // The failed keys appear as EdgeToEdge then PageSize, and the line ends with EdgeToEdge's
        // reason: its value is still False.
        QCOMPARE(lines.last(),
            QString("ERROR: 2 of 4 not applied on Verify: EdgeToEdge, PageSize — Not applied: still False"));
    }

    // Scripts for the lpadmin that StandInTools provides, the report line each should produce, and
    // the alert's message. A refusal on stderr or stdout gets advice naming the login user.
    void lpadminFailureRaisesTheAlert_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("message");
        const QString user = QString::fromStdString(DudiVed::Platform::loginName());
        QTest::newRow("forbidden") << "echo 'lpadmin: Forbidden' >&2\nexit 1\n"
                                   << "ERROR: 2 of 2 not applied on Office: PageSize, UserCode — lpadmin: Forbidden"
                                   << "lpadmin: Forbidden\n\nChanging queue defaults needs an admin account or "
                                      "membership in lpadmin:\nsudo usermod -a -G lpadmin "
                + user;
        QTest::newRow("not-authorized")
            << "echo 'lpadmin: Operation failed: client-error-not-authorized'\nexit 1\n"
            << "ERROR: 2 of 2 not applied on Office: PageSize, UserCode — lpadmin: Operation failed: "
               "client-error-not-authorized"
            << "lpadmin: Operation failed: client-error-not-authorized\n\nChanging queue defaults needs an admin "
               "account or membership in lpadmin:\nsudo usermod -a -G lpadmin "
                + user;
        // A permission word inside a text that is no refusal.
        QTest::newRow("no refusal") << "echo 'lpadmin: Unable to open PPD \"/tmp/forbidden\": No such file'\nexit 1\n"
                                    << "ERROR: 2 of 2 not applied on Office: PageSize, UserCode — lpadmin: Unable to "
                                       "open PPD \"/tmp/forbidden\": No such file"
                                    << "lpadmin: Unable to open PPD \"/tmp/forbidden\": No such file";
        // With no output, the alert shows the command with the code masked, plus the exit status.
        QTest::newRow("silent") << "exit 3\n"
                                << "ERROR: 2 of 2 not applied on Office: PageSize, UserCode — lpadmin exited 3"
                                << "/usr/sbin/lpadmin -p Office -o PageSize=A4 -o UserCode=Custom.•••••• exited 3";
    }

    void lpadminFailureRaisesTheAlert()
    {
        QFETCH(QString, script);
        QFETCH(QString, line);
        QFETCH(QString, message);
        TestSupport::StandInTools lpadmin("lpadmin", script.toStdString());
        Lines lines;
        auto model = OptionsModel::create("Office", lines.report());
        QCoro::waitFor(model->load());
        model->set(*findRow(*model, "PageSize"), "A4");
        model->setFieldText("123456", *findRow(*model, "UserCode"));
        QCoro::waitFor(model->apply());
        QCOMPARE(lines.last(), line);
        QVERIFY(model->failure());
        QCOMPARE(model->failure()->title, QString("Couldn’t Change Options on Office"));
        QCOMPARE(model->failure()->message, message);
        QVERIFY(model->rowStatus().at("PageSize").isFailed());
        // lpadmin ran and failed, and the edits are no longer pending. Compare the launch error
        // below, which keeps them.
        QVERIFY(model->pending().empty());
        // Dismissing clears the alert. The failed row statuses are not checked here.
        model->dismissFailure();
        QVERIFY(!model->failure());
    }

    void anApplyThatThrowsKeepsTheRowEdits()
    {
        // A stand-in that cannot be started: the launch error.
        TestSupport::StandInTools lpadmin;
        // lpadmin cannot be started, so apply fails before any run.
        lpadmin.unstartable("lpadmin");
        Lines lines;
        auto model = OptionsModel::create("Office", lines.report());
        QCoro::waitFor(model->load());
        model->set(*findRow(*model, "PageSize"), "A4");
        model->setCustomEntry("media=A4");
        model->addCustomEntry();
        LogCapture log;
        QCoro::waitFor(model->apply());
        QVERIFY(model->failure());
        const QString error = model->failure()->message;
        // The log shows exactly one info line and one critical line, and the critical one carries
        // the alert's message.
        QCOMPARE(log.messages,
            (QStringList {
                "info: apply 2 options on Office with lpadmin", "critical: apply failed on Office: " + error }));
        QVERIFY(!error.isEmpty());
        QCOMPARE(model->failure()->title, QString("Couldn’t Change Options on Office"));
        QCOMPARE(lines.last(), "ERROR: " + error);
        QCOMPARE(model->rowStatus().at("PageSize"), OptionsModel::RowStatus::failed(error));
        QCOMPARE(model->customPairs()[0].status, OptionsModel::RowStatus::failed(error));
        // The row edit stays pending. The pair now has a failed status, so it is not counted, and
        // changeCount is 1.
        QCOMPARE(model->pending().at("PageSize"), QString("A4"));
        QCOMPARE(model->changeCount(), 1);
        QVERIFY(!model->isApplying());
    }

    void theReloadFailing()
    {
        // lpadmin "succeeds" but the queue is not there to read back.
        TestSupport::StandInTools lpadmin("lpadmin", "exit 0\n");
        Lines lines;
        // Never loaded, and no queue named Vanished exists, so the read-back after the exit-0
        // lpadmin fails.
        auto model = OptionsModel::create("Vanished", lines.report());
        model->set(pickerRow("media"), "A4");
        QCoro::waitFor(model->apply());
        QVERIFY(model->failure());
        QVERIFY(lines.last().startsWith("ERROR: "));
        QVERIFY(model->rowStatus().at("media").isFailed());
        QCOMPARE(model->changeCount(), 1);
    }

    void droppingTheModelWhileItApplies()
    {
        // The sleep gives time to drop the last outside reference before lpadmin runs.
        TestSupport::StandInTools lpadmin("lpadmin", "sleep 0.3\nexec /usr/sbin/lpadmin \"$@\"\n");
        Lines lines;
        auto model = OptionsModel::create("Office", lines.report());
        QCoro::waitFor(model->load());
        model->set(*findRow(*model, "OutputOrder"), "Reverse");
        std::weak_ptr<OptionsModel> watch = model;
        auto task = model->apply();
        // The task is now the model's only owner.
        model.reset();
        // The running apply keeps the model until it ends and reports.
        QVERIFY(!watch.expired());
        QCoro::waitFor(task);
        QVERIFY(lines.last().startsWith("Set 1 option on Office in "));
        // The model is released only after the task ends, so the check waits instead of testing
        // once.
        QTRY_VERIFY(watch.expired());

        // A parent-owned model may go away with its parent mid-apply: the
        // result is dropped and nothing is touched.
        auto parent = std::make_unique<QObject>();
        // Owned by a QObject parent instead of a shared_ptr. QPointer becomes null when the parent
        // deletes it.
        QPointer<OptionsModel> owned = new OptionsModel("Office", lines.report(), parent.get());
        QCoro::waitFor(owned->load());
        owned->set(*findRow(*owned, "OutputOrder"), "Normal");
        const auto reported = lines.lines->size();
        auto running = owned->apply();
        parent.reset();
        QVERIFY(!owned);
        QCoro::waitFor(running);
        // No line was added, so the result of the apply was dropped after the model went away.
        QCOMPARE(lines.lines->size(), reported);
    }

    void overrideNoteFromLpoptions()
    {
        const std::string home = DudiVed::Platform::homeDirectory();
        QDir().mkpath(QString::fromStdString(home + "/.cups"));
        QFile file(QString::fromStdString(home + "/.cups/lpoptions"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One "Dest" line for Office overrides PageSize, UserCode and copies for this user.
        file.write("Dest Office PageSize=A4 UserCode=Custom.4321 copies=2\n");
        file.close();
        auto model = OptionsModel::create("Office", {});
        QCoro::waitFor(model->load());
        QCOMPARE(model->overrideNote(*findRow(*model, "PageSize")),
            std::optional<QString>("Your ~/.cups/lpoptions overrides this for your jobs: A4"));
        QCOMPARE(model->overrideNote(*findRow(*model, "UserCode")),
            std::optional<QString>("Your ~/.cups/lpoptions overrides this for your jobs: ••••"));
        // The file has no OutputOrder, so there is no note.
        QVERIFY(!model->overrideNote(*findRow(*model, "OutputOrder")));
        // The PPD option that a default governs is named on the default's row.
        QCOMPARE(model->overrideNote(*findRow(*model, "media-default")),
            std::optional<QString>("Your ~/.cups/lpoptions overrides this for your jobs: PageSize=A4"));
        QCOMPARE(model->overrideNote(*findRow(*model, "copies-default")),
            std::optional<QString>("Your ~/.cups/lpoptions overrides this for your jobs: 2"));
        file.remove();
    }
};

// Runs the private slots in declaration order, after initTestCase and before cleanupTestCase, so
// the guard check sees every test's calls.
QTEST_MAIN(OptionsModelTests)
#include "OptionsModelTests.moc"
