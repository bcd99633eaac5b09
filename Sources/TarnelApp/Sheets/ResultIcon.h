#pragma once

#include "DudiVed/Options/OptionApplier.h"

#include <QPixmap>
#include <QWidget>

#include <optional>

class Spinner;

// The verdict of one setting: a green check, a red cross with the reason as
// help text, a small spinner while the run goes on, or an empty space of the
// same size.
class ResultIcon : public QWidget {
    Q_OBJECT
public:
    explicit ResultIcon(QWidget* parent);

    void setVerdict(const std::optional<DudiVed::OptionReadBack>& verdict, bool running);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Spinner* spinner_;
    QPixmap icon_;
};
