#include "TarnelApp/Widgets/MoveToMenu.h"

#include "TarnelApp/Widgets/Mnemonics.h"

#include <QKeyEvent>
#include <QProxyStyle>
#include <QScreen>

#include <algorithm>

namespace {

// Menus of the platform's style grow into columns past the screen's edge
// when they are taller than it; this one scrolls instead.
class ScrollingMenuStyle : public QProxyStyle {
public:
    int styleHint(
        StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const override
    {
        if (hint == SH_Menu_Scrollable) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Letters typed within this time of each other make one search.
constexpr qint64 typingPause = 1000;

// The name an entry shows, whole, which typed letters are matched against.
constexpr const char* shownNameProperty = "shownName";

} // namespace

MoveToMenu::MoveToMenu(const QString& title, QWidget* parent)
    : QMenu(title, parent)
{
    auto* style = new ScrollingMenuStyle;
    style->setParent(this);
    setStyle(style);
    setToolTipsVisible(true);
}

int MoveToMenu::textWidthLimit() const
{
    // About forty characters, and never more than a third of the screen.
    const int characters = fontMetrics().averageCharWidth() * 40;
    const QScreen* shown = screen();
    return shown ? std::min(characters, shown->availableGeometry().width() / 3) : characters;
}

QString MoveToMenu::queue(const QAction* entry) { return entry ? entry->data().toString() : QString(); }

void MoveToMenu::setQueues(const QStringList& names, const std::function<QString(const QString&)>& show,
    const QString& objectNamePrefix, const std::function<void(const QString&)>& choose)
{
    clear();
    const int limit = textWidthLimit();
    for (const auto& name : names) {
        const QString whole = show(name);
        const QString shown = fontMetrics().elidedText(whole, Qt::ElideMiddle, limit);
        auto* entry = addAction(Mnemonics::literal(shown));
        entry->setObjectName(objectNamePrefix + name);
        entry->setData(name);
        entry->setProperty(shownNameProperty, whole);
        if (shown != whole) entry->setToolTip(whole);
        connect(entry, &QAction::triggered, this, [choose, name] { choose(name); });
    }
}

void MoveToMenu::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool letter = text.size() == 1 && text.at(0).isPrint() && !text.at(0).isSpace()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!letter) {
        QMenu::keyPressEvent(event);
        return;
    }
    if (!lastKey_.isValid() || lastKey_.elapsed() > typingPause) typed_.clear();
    lastKey_.start();
    typed_ += text;
    const auto entries = actions();
    const auto found = std::find_if(entries.begin(), entries.end(), [this](const QAction* entry) {
        return entry->isEnabled() && entry->isVisible()
            && entry->property(shownNameProperty).toString().startsWith(typed_, Qt::CaseInsensitive);
    });
    // The active entry is scrolled into view.
    if (found != entries.end()) setActiveAction(*found);
    event->accept();
}
