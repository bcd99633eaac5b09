#include "TarnelApp/Widgets/Colours.h"

#include "DudiVed/CupsAccess/IPPTypes.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>

namespace Colours {

namespace {

    // Paints a widget once, then again after every change of its palette or
    // of the style (on the next turn of the event loop, when the widget's
    // palette has taken the new one).
    class Follower : public QObject {
    public:
        Follower(QWidget* widget, std::function<void(QWidget*)> apply)
            : QObject(widget)
            , widget_(widget)
            , apply_(std::move(apply))
        {
            widget->installEventFilter(this);
        }

        void setApply(std::function<void(QWidget*)> apply) { apply_ = std::move(apply); }
        void run()
        {
            scheduled_ = false;
            if (widget_) apply_(widget_);
        }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == widget_ && !scheduled_
                && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange
                    || event->type() == QEvent::StyleChange)) {
                scheduled_ = true;
                QMetaObject::invokeMethod(
                    this, [this] { run(); }, Qt::QueuedConnection);
            }
            return false;
        }

    private:
        QPointer<QWidget> widget_;
        std::function<void(QWidget*)> apply_;
        bool scheduled_ = false;
    };

    // One follower of each kind a widget: painting it again replaces the rule.
    void follow(QWidget* widget, const QString& kind, std::function<void(QWidget*)> apply)
    {
        auto* follower = widget->findChild<Follower*>(kind, Qt::FindDirectChildrenOnly);
        if (follower) {
            follower->setApply(std::move(apply));
        } else {
            follower = new Follower(widget, std::move(apply));
            follower->setObjectName(kind);
        }
        follower->run();
    }

    // The palette the widget would have without colours of ours.
    QPalette natural(const QWidget* widget)
    {
        return widget->parentWidget() ? widget->parentWidget()->palette() : QApplication::palette(widget);
    }

    double luminance(const QColor& colour)
    {
        const auto channel
            = [](double value) { return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
        const QColor rgb = colour.toRgb();
        return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
    }

    QColor mix(const QColor& from, const QColor& to, double share)
    {
        const QColor a = from.toRgb();
        const QColor b = to.toRgb();
        return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * share),
            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * share),
            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * share));
    }

    void setText(QWidget* widget, const QColor& colour)
    {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, colour);
        palette.setColor(QPalette::Text, colour);
        palette.setColor(QPalette::ButtonText, colour);
        widget->setPalette(palette);
    }

} // namespace

QColor stateColour(const std::optional<qint64>& printerState, bool accepting)
{
    if (printerState == DudiVed::PrinterState::stopped || !accepting) return stateRed;
    if (printerState == DudiVed::PrinterState::processing) return stateBlue;
    return stateGreen;
}

double contrast(const QColor& first, const QColor& second)
{
    const double a = luminance(first);
    const double b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

namespace {

    // `start` moved towards `towards` until it stands `wanted` apart from
    // every one of `backgrounds`.
    QColor apartFromAll(
        const QColor& start, const QColor& towards, std::initializer_list<QColor> backgrounds, double wanted)
    {
        for (int step = 0; step <= 20; ++step) {
            const QColor candidate = mix(start, towards, step * 0.05);
            if (std::all_of(backgrounds.begin(), backgrounds.end(),
                    [&](const QColor& back) { return contrast(candidate, back) >= wanted; }))
                return candidate;
        }
        return towards;
    }

    // `colour`, made lighter on a dark background or darker on a light one
    // until it reaches `wanted` against it.
    QColor standingOut(const QColor& colour, const QColor& background, double wanted)
    {
        const QColor towards = luminance(background) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
        return apartFromAll(colour, towards, { background }, wanted);
    }

} // namespace

QColor failure(const QColor& background) { return standingOut(red, background, 4.5); }

QColor secondary(const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Window);
    // A translucent placeholder colour is what it gives over the window.
    const QColor placeholder = palette.color(QPalette::PlaceholderText);
    return apartFromAll(mix(window, placeholder, placeholder.alphaF()), palette.color(QPalette::WindowText),
        { window, palette.color(QPalette::Base) }, 4.5);
}

QColor focusRing(const QPalette& palette)
{
    // Around the control, the window and button colours; on its face, the
    // button colour as styles light it or tint it with the highlight while
    // the control has the focus.
    const QColor button = palette.color(QPalette::Button);
    const QColor highlight = palette.color(QPalette::Highlight);
    return apartFromAll(highlight, palette.color(QPalette::WindowText),
        { palette.color(QPalette::Window), button, button.lighter(125), mix(button, highlight, 0.3) }, 3.0);
}

QColor selectedSegment(const QPalette& palette)
{
    return standingOut(palette.color(QPalette::Highlight), palette.color(QPalette::Button), 3.0);
}

QColor textOn(const QColor& background)
{
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    return contrast(white, background) >= contrast(black, background) ? white : black;
}

void paint(QWidget* widget, Tone tone)
{
    follow(widget, QStringLiteral("colours.tone"), [tone](QWidget* w) {
        switch (tone) {
        case Tone::primary:
            setText(w, natural(w).color(w->foregroundRole()));
            break;
        case Tone::secondary:
            setText(w, secondary(natural(w)));
            break;
        case Tone::failure:
            setText(w, failure(w->palette().color(w->backgroundRole())));
            break;
        }
    });
}

void paintSecondary(QWidget* widget) { paint(widget, Tone::secondary); }

void shadeApart(QWidget* widget)
{
    widget->setAutoFillBackground(true);
    follow(widget, QStringLiteral("colours.shade"), [](QWidget* w) {
        QPalette shaded = w->palette();
        shaded.setColor(QPalette::Window, natural(w).color(QPalette::Window).darker(104));
        w->setPalette(shaded);
    });
}

void paintDivider(QWidget* line)
{
    follow(line, QStringLiteral("colours.divider"), [](QWidget* w) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::WindowText, palette.color(QPalette::Mid));
        w->setPalette(palette);
    });
}

} // namespace Colours
