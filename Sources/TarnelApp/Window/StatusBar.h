// The bar along the bottom of the window: the last action's line on the left
// (red for failures), the queue and job summary on the right.
#pragma once

#include "TarnelApp/Widgets/MiddleElidedLabel.h"

#include <QLabel>
#include <QWidget>

class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    // The action's line (named "statusLine") in the failure tone when it
    // begins with "ERROR", the summary (named "summaryLine").
    void setTexts(const QString& action, const QString& summary);

private:
    MiddleElidedLabel* action_;
    QLabel* summary_;
};
