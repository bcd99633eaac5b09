// The bar along the bottom of the window: the last action's line on the left
// (red for failures), the queue and job summary on the right.
#pragma once

#include "TarnelApp/Widgets/ElidedLabel.h"

#include <QLabel>
#include <QWidget>

class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    void setTexts(const QString& action, const QString& summary);

    ElidedLabel* actionLabel() const { return action_; }
    QLabel* summaryLabel() const { return summary_; }
    // The failure tone: a line that begins with "ERROR".

private:
    ElidedLabel* action_;
    QLabel* summary_;
};
