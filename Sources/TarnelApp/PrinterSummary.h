// One row of the queue list, as read from a CUPS-Get-Printers reply.
#pragma once

#include "DudiVed/IPP/IPPTypes.h"

#include <QString>
#include <QStringList>

#include <optional>

struct PrinterSummary {
    QString name;
    std::optional<qint64> state;
    QStringList reasons;
    std::optional<QString> stateMessage;
    bool accepting = true;
    std::optional<QString> info;
    std::optional<QString> location;
    std::optional<QString> deviceURI;
    qint64 jobCount = 0;

    PrinterSummary() = default;
    explicit PrinterSummary(const DudiVed::IPPGroup& group);

    friend bool operator==(const PrinterSummary&, const PrinterSummary&) = default;

    // The second line under the name in the queue list: the location or the
    // description, unless it only repeats the name, is a URI or a bare address.
    std::optional<QString> secondaryLine() const;
    // The state in words, e.g. "Stopped — paused, rejecting jobs".
    QString stateSummary() const;

    // The printer attributes a row is made from, in request order.
    static const std::vector<std::string>& requestedAttributes();
};
