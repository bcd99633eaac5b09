// The option sections of the Options tab: one tall form whose rows exist only
// while they are on screen or near it. The GUI thread makes what the screen
// shows, a slice at a time between events, however many options the queue's
// PPD has; a row out of sight has an estimated height until it comes into
// view, and goes again once it is far out of sight, unless it holds the focus.
#pragma once

#include "TarnelApp/OptionsEditor/OptionRowView.h"
#include "TarnelApp/OptionsEditor/OptionsModel.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

class QFrame;
class QLabel;
class QScrollArea;

class OptionsForm : public QWidget {
    Q_OBJECT
public:
    // The form sits in the content of `area`, which scrolls it.
    OptionsForm(OptionsModel* model, QScrollArea* area, QWidget* parent);
    ~OptionsForm() override;

    // The model's sections changed: the form is laid out anew.
    void resetSections();
    // Something the rows read changed: the rows made are drawn again.
    void refreshRows();

    // The rows made, in form order.
    std::vector<OptionRowView*> rows() const;
    std::size_t rowCount() const { return places_.size(); }
    // How much of the area's top something lies over (a bar): a row
    // scrolled into view goes below it.
    void setCoveredTop(int pixels) { coveredTop_ = pixels; }

    // The place in form order of the first row with the key.
    std::optional<std::size_t> indexOf(std::string_view key) const;
    // The row at that place, made and scrolled into view.
    OptionRowView* reveal(std::size_t index);
    // True while rows in view are still to be made.
    bool isFilling() const;

    // Where Tab (next) or Shift+Tab goes from `from` when it moves between
    // rows, making and showing the row it reaches; null when it stays
    // within a row or leaves the form.
    QWidget* tabTarget(QWidget* from, bool next);
    // The first (or last) place of the form Tab reaches, made and shown;
    // null without rows.
    QWidget* edgeStop(bool first);
    // Puts the rows made into the tab chain after `previous`, in form
    // order; returns the last widget chained.
    QWidget* chainTabs(QWidget* previous) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Rows were made or dropped.
    void rowsChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where a row of form order sits.
    struct Place {
        std::size_t section = 0;
        std::size_t row = 0;
    };
    // A section's vertical layout, in form coordinates.
    struct SectionFrame {
        int top = 0;
        int boxHeight = 0;
        int footerHeight = 0; // 0 without a footer
        std::size_t firstRow = 0;
        std::size_t endRow = 0;
        bool hasFooter = false;
    };
    struct MadeSection {
        QWidget* widget = nullptr;
        QLabel* header = nullptr;
        QWidget* box = nullptr;
        QLabel* footer = nullptr;
    };
    struct MadeRow {
        OptionRowView* view = nullptr;
        QFrame* divider = nullptr; // above the row; none for a section's first
    };
    // Sizes that estimate a row not made yet.
    struct Metrics {
        int titleLine = 0;
        int keyLine = 0;
        int header = 0;
        int picker = 0;
        int toggle = 0;
        int field = 0;
        int pickerChrome = 0;
        int toggleWidth = 0;
        // The width of a character, for estimates: of the text's font, a
        // little over its average, and of the fixed-pitch one.
        int textCharacter = 0;
        int monoCharacter = 0;
    };

    const DudiVed::OptionRow& rowAt(std::size_t index) const;
    void schedule();
    void fill();
    // Makes the rows of [first, end) not made yet, in order or backwards,
    // until the slice's time is spent; false when some are left.
    bool makeRows(std::size_t first, std::size_t end, const QElapsedTimer& slice, bool backwards, bool& madeAny);
    void dropFarRows(int keepTop, int keepBottom);
    MadeSection& makeSection(std::size_t index);
    MadeRow& makeRow(std::size_t index);
    static void discard(QWidget* widget);
    // Measures a row made at the form's width; true when its height changed.
    bool measure(std::size_t index);
    bool measureRows();
    // Positions of every section and row from the heights, and of the
    // widgets made; with `keepView` the row at the top of the view stays
    // where it is on screen.
    void layOut(bool keepView);
    void placeSection(std::size_t index, MadeSection& made);
    void placeRow(std::size_t index, MadeRow& made);
    // Makes the scroll area take the form's height now.
    void takeHeight();
    int headerHeight();
    int sectionHeight(std::size_t index);
    int footerHeight();
    // The view's top and bottom in form coordinates.
    std::pair<int, int> viewSpan() const;
    // The rows that meet [top, bottom).
    std::pair<std::size_t, std::size_t> rowsMeeting(int top, int bottom) const;
    const Metrics& metrics();
    int estimatedHeight(const DudiVed::OptionRow& row);
    int estimatedWidth(const DudiVed::OptionRow& row);
    // Widens the form to the rows not made yet, for the slice's time.
    void estimateWidths(const QElapsedTimer& slice);
    std::size_t rowOf(const QWidget* widget) const;
    // The row's widgets that Tab reaches now, in order.
    static std::vector<QWidget*> tabStops(const OptionRowView* row);

    OptionsModel* model_;
    QScrollArea* area_;
    QTimer fillTimer_;
    std::optional<Metrics> metrics_;
    std::vector<Place> places_;
    std::vector<SectionFrame> frames_;
    // Per row in form order: its height (measured once made, else
    // estimated) and its top in form coordinates.
    std::vector<int> heights_;
    std::vector<bool> measured_;
    std::vector<int> rowTops_;
    int totalHeight_ = 0;
    // The IPP footer's height at a width.
    std::optional<std::pair<int, int>> footerHeight_;
    // The widest row seen, made or estimated, and how far the estimates got.
    int minimumWidth_ = 0;
    std::size_t widthsEstimated_ = 0;
    std::map<std::size_t, MadeSection> sections_;
    std::map<std::size_t, MadeRow> made_;
    bool filling_ = false;
    // Rows in view, or near it, are still to be made.
    bool rowsPending_ = false;
    int coveredTop_ = 0;
};
