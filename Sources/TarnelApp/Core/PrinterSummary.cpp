#include "TarnelApp/Core/PrinterSummary.h"

#include "DudiVed/Base/SecretMasking.h"
#include "DudiVed/CupsAccess/Format.h"
#include "TarnelApp/Core/Texts.h"

namespace {

std::optional<QString> nonEmpty(const std::optional<std::string>& text)
{
    if (!text || text->empty()) return std::nullopt;
    return QString::fromStdString(*text);
}

std::optional<QString> nonEmptyFromCupsd(const std::optional<std::string>& text)
{
    if (!text || text->empty()) return std::nullopt;
    return Texts::fromCupsd(*text);
}

// Whether the text matches "^\d{1,3}(\.\d{1,3}){3}$" as QRegularExpression
// reads it, a dotted IPv4-like address: four runs of one to three ASCII
// digits joined by dots, and nothing after them but one line feed at most.
// Looked at a character at a time, as the rows are made by the thousand.
bool looksLikeIPv4(QStringView text)
{
    if (text.endsWith(u'\n')) text.chop(1);
    int dots = 0;
    int digits = 0;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            if (++digits > 3) return false;
            continue;
        }
        if (c != u'.' || digits == 0 || ++dots > 3) return false;
        digits = 0;
    }
    return dots == 3 && digits > 0;
}

// The text lower-cased, letters and numbers alone, built into a text of its
// final size at most: the rows are made by the thousand.
QString comparisonKey(const QString& text)
{
    const QString lower = text.toLower();
    QString key;
    key.reserve(lower.size());
    for (const QChar c : lower) {
        if (c.isLetterOrNumber()) key += c;
    }
    return key;
}

} // namespace

PrinterSummary::PrinterSummary(const DudiVed::IPPGroup& group)
{
    const auto given = group.string("printer-name");
    named = given && !given->empty();
    name = Texts::name(named ? *given : std::string("?"));
    state = group.integer("printer-state");
    for (const auto& reason : group.strings("printer-state-reasons")) {
        if (reason != "none") reasons << Texts::fromCupsd(reason);
    }
    stateMessage = nonEmptyFromCupsd(group.string("printer-state-message"));
    accepting = group.boolean("printer-is-accepting-jobs").value_or(true);
    // Shown, searched and copied as they are shown: a password in a URI,
    // in the description or location as in the device URI (cupsd keeps a
    // device URI's to itself, another server need not), as bullets.
    info = nonEmptyFromCupsd(group.string("printer-info"));
    location = nonEmptyFromCupsd(group.string("printer-location"));
    const auto uri = group.string("device-uri");
    deviceURI = nonEmpty(uri ? std::optional(DudiVed::SecretMasking::maskedURI(*uri)) : std::nullopt);
    jobCount = group.integer("queued-job-count").value_or(0);
    uuid = group.string("printer-uuid");
}

const std::vector<std::string>& PrinterSummary::requestedAttributes()
{
    static const std::vector<std::string> names
        = { "printer-name", "printer-state", "printer-state-reasons", "printer-state-message",
              "printer-is-accepting-jobs", "printer-info", "printer-location", "device-uri", "printer-uuid" };
    return names;
}

std::optional<DudiVed::QueueSnapshot::Opened> PrinterSummary::listed(const QString& command) const
{
    if (!uuid || !named) return std::nullopt;
    return DudiVed::QueueSnapshot::Opened { *uuid, "it was listed",
        "The list now shows the new queue: choose " + command.toStdString() + " again for it." };
}

std::optional<QString> PrinterSummary::secondaryLine() const
{
    std::optional<QString> nameKey;
    for (const auto& candidate : { location, info }) {
        if (!candidate) continue;
        if (!nameKey) nameKey = comparisonKey(name);
        if (comparisonKey(*candidate) == *nameKey) continue;
        if (candidate->contains(QStringLiteral("://"))) continue;
        if (looksLikeIPv4(*candidate)) continue;
        return candidate;
    }
    return std::nullopt;
}

PrinterSummary::RowTexts PrinterSummary::rowTexts() const
{
    const auto line = secondaryLine();
    return { named ? Texts::shown(name) : QStringLiteral("Unnamed queue from the server"),
        line ? std::optional(Texts::shown(*line)) : std::nullopt, stateSummary() };
}

QString PrinterSummary::stateSummary() const
{
    QString text = Texts::capitalised(Texts::fromUtf8(DudiVed::Format::printerState(state)));
    if (!reasons.isEmpty()) text += QStringLiteral(" — ") + reasons.join(QStringLiteral(", "));
    if (!accepting) text += QStringLiteral(", rejecting jobs");
    return text;
}
