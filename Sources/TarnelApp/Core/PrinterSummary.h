// One row of the queue list, as read from a CUPS-Get-Printers reply.
#pragma once

#include "DudiVed/CupsAccess/IPPTypes.h"
#include "DudiVed/Options/QueueSnapshot.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

struct PrinterSummary {
    QString name;
    std::optional<qint64> state;
    QStringList reasons;
    std::optional<QString> stateMessage;
    bool accepting = true;
    // As shown: the password of every URI in them masked.
    std::optional<QString> info;
    std::optional<QString> location;
    std::optional<QString> deviceURI;
    qint64 jobCount = 0;
    // The queue's printer-uuid: a queue deleted and added again under the
    // same name has a new one.
    std::optional<std::string> uuid;
    // Whether the server named the queue. A group without "printer-name"
    // (cupsd sends none such, another server may) is listed as what it is,
    // under the name "?", which no queue of cupsd can have, and nothing
    // acts on it.
    bool named = true;

    PrinterSummary() = default;
    explicit PrinterSummary(const DudiVed::IPPGroup& group);

    friend bool operator==(const PrinterSummary&, const PrinterSummary&) = default;

    // The second line under the name in the queue list: the location or the
    // description, unless it only repeats the name, is a URI or a bare address.
    std::optional<QString> secondaryLine() const;
    // The state in words, e.g. "Stopped — paused, rejecting jobs".
    QString stateSummary() const;

    // The queue as listed, for a command chosen on it: a queue of the same
    // name added since is refused (QueueSnapshot::requireOpenedQueue), and
    // the refusal ends in the advice to choose `command` again for the new
    // queue that the list then shows.
    std::optional<DudiVed::QueueSnapshot::Opened> listed(const QString& command) const;

    // The texts of the queue's row in the list, worked out with the row: the
    // name and the second line as shown (Texts::shown), the state.
    struct RowTexts {
        QString shownName;
        std::optional<QString> secondaryLine;
        QString stateSummary;

        friend bool operator==(const RowTexts&, const RowTexts&) = default;
    };
    RowTexts rowTexts() const;

    // The printer attributes a row is listed with, in request order. The job
    // count is not among them: cupsd counts it by walking every active job for
    // every queue, which takes seconds on a server with thousands of each.
    static const std::vector<std::string>& requestedAttributes();
};
