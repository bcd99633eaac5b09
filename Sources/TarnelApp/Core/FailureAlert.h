// The title and message of a failure alert, with an id that tells one alert
// from the next with the same texts, and the hint an alert gives when the
// failure is a lack of rights.
#pragma once

#include <QString>
#include <QUuid>

struct FailureAlert {
    QUuid id;
    QString title;
    QString message;

    // The message, a blank line, "<subject> needs an admin account or
    // membership in lpadmin:" and the command that makes the user a member
    // ("sudo usermod -a -G lpadmin <login name>").
    static QString withAdministratorHint(const QString& message, const QString& subject);
};
