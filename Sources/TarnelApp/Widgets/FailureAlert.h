// The title and message of a failure alert, with an id that tells one alert
// from the next with the same texts.
#pragma once

#include <QString>
#include <QUuid>

struct FailureAlert {
    QUuid id;
    QString title;
    QString message;
};
