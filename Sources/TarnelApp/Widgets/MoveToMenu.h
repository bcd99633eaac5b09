// A menu to choose one queue from, made for any number of queues and any
// length of name: it scrolls rather than growing past the screen or into
// columns, a long name is shortened in the middle with the whole name as its
// tool tip, and typing the first letters of a name goes to its entry.
#pragma once

#include <QElapsedTimer>
#include <QMenu>
#include <QStringList>

#include <functional>

class MoveToMenu : public QMenu {
    Q_OBJECT
public:
    explicit MoveToMenu(const QString& title, QWidget* parent = nullptr);

    // Replaces the entries by one per name, in order, each named
    // `objectNamePrefix` followed by the queue name and showing `show` of it;
    // choosing one calls `choose` with the queue name.
    void setQueues(const QStringList& names, const std::function<QString(const QString&)>& show,
        const QString& objectNamePrefix, const std::function<void(const QString&)>& choose);
    // The widest an entry's text is drawn before it is shortened.
    int textWidthLimit() const;
    // The queue name of an entry.
    static QString queue(const QAction* entry);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString typed_;
    QElapsedTimer lastKey_;
};
