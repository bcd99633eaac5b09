// What a pane shows when it has no content: a large symbol, a title and a
// short description, centred.
#pragma once

#include <QWidget>

class QLabel;
class LineClampedLabel;

class UnavailableView : public QWidget {
    Q_OBJECT
public:
    UnavailableView(const QString& symbol, const QString& title, const QString& description, QWidget* parent = nullptr);

    void setContent(const QString& symbol, const QString& title, const QString& description);

    QString symbol() const;
    QString title() const;
    QString description() const;

private:
    QLabel* icon_;
    LineClampedLabel* title_;
    LineClampedLabel* description_;
};
