/*
 * Builds the Options tab's form from the model's sections, making row widgets only for the part of
 * the form the scroll area shows or nearly shows. resetSections flattens the sections into places_
 * (one per row in form order), gives every row an estimated height and lays the form out; layOut
 * turns heights into rowTops_ and section frames and positions whatever widgets exist. fill runs
 * from a zero-interval single-shot timer, from scroll bar changes and from viewport resizes and
 * shows. It makes missing rows around the view for a few milliseconds, measures them, drops rows
 * far from the view, and then estimates the width of rows not made yet. Tab navigation and reveal
 * make and scroll to rows on demand.
 */
#include "TarnelApp/OptionsEditor/OptionsForm.h"

#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/OptionsEditor/OptionLabels.h"
#include "TarnelApp/Widgets/Divider.h"
#include "TarnelApp/Widgets/Fonts.h"
#include "TarnelApp/Widgets/SectionBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

using namespace DudiVed;
using namespace OptionLabels;

namespace {

// Between two sections, and between a section's header, box and footer.
constexpr int sectionSpacing = 18;
constexpr int headerSpacing = 6;
// The height of a section's box without rows, and its border inside.
constexpr int emptyBoxHeight = 8;
constexpr int boxBorder = 1;
// The one-pixel line above every row but a section's first; layOut leaves this gap between rows.
constexpr int dividerHeight = 1;
// A row's margins: 12 on either side and between its columns, 6 above and
// below; the status indicator and the 8 before it.
constexpr int rowSide = 12;
// Both vertical margins together (6 + 6), added once to an estimated height.
constexpr int rowVertical = 12;
constexpr int indicatorWidth = 8 + 16;
// The GUI thread's time for one slice of making rows; a slice makes at least
// one row. With the layout and the paint that follow in the same turn of
// the event loop it stays well within a frame.
constexpr qint64 sliceMilliseconds = 3;

// Shared by the footer label and footerHeight's measurement, so the measured height matches the
// text shown.
QString footerText()
{
    return QStringLiteral("Queue-wide IPP defaults. On PPD queues, media, sides, output bin, resolution and color "
                          "follow their PPD option.");
}

// Only a section titled exactly "IPP" gets the footer; resetSections records this in its frame and
// makeSection builds the label.
bool hasFooter(const OptionSection& section) { return section.title == "IPP"; }

} // namespace

OptionsForm::OptionsForm(OptionsModel* model, QScrollArea* area, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , area_(area)
{
    setObjectName(QStringLiteral("options.sections"));
    // Fixed vertically: the height is the laid-out total that sizeHint reports, so the scroll
    // area's content neither stretches nor squeezes it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Single-shot with no delay: any number of schedule() calls before the event loop turns again
    // run fill once.
    fillTimer_.setSingleShot(true);
    fillTimer_.setInterval(0);
    connect(&fillTimer_, &QTimer::timeout, this, &OptionsForm::fill);
    // Scrolling makes the rows it brings into view before the view is
    // painted again.
    connect(area_->verticalScrollBar(), &QScrollBar::valueChanged, this, &OptionsForm::fill);
    // Lets eventFilter see the viewport's resizes and shows.
    area_->viewport()->installEventFilter(this);
}

OptionsForm::~OptionsForm() = default;

bool OptionsForm::eventFilter(QObject* watched, QEvent* event)
{
    // A taller view shows rows not made yet.
    if (watched == area_->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) schedule();
    return QWidget::eventFilter(watched, event);
}

// --- Sections ----------------------------------------------------------------------

void OptionsForm::resetSections()
{
    // Every made widget refers to the old sections' indices, so all of them go before the places
    // are rebuilt.
    for (auto& [index, row] : made_) {
        for (QWidget* widget : { static_cast<QWidget*>(row.view), static_cast<QWidget*>(row.divider) })
            discard(widget);
    }
    made_.clear();
    for (auto& [index, section] : sections_)
        discard(section.widget);
    sections_.clear();

    places_.clear();
    const auto& sections = model_->sections();
    places_.reserve(model_->rowCount());
    // Each frame keeps its rows as [firstRow, endRow) of places_. With sections of 3 and 2 rows:
    // places (0,0),(0,1),(0,2),(1,0),(1,1), and frames [0,3) and [3,5).
    frames_.assign(sections.size(), SectionFrame {});
    for (std::size_t s = 0; s < sections.size(); ++s) {
        frames_[s].firstRow = places_.size();
        for (std::size_t r = 0; r < sections[s].rows.size(); ++r)
            places_.push_back({ s, r });
        frames_[s].endRow = places_.size();
        frames_[s].hasFooter = hasFooter(sections[s]);
    }
    // Nothing is measured yet, so every height starts as an estimate.
    heights_.assign(places_.size(), 0);
    for (std::size_t i = 0; i < places_.size(); ++i)
        heights_[i] = estimatedHeight(rowAt(i));
    measured_.assign(places_.size(), false);
    minimumWidth_ = 0;
    widthsEstimated_ = 0;
    footerHeight_.reset();
    // No anchor: the rows are new, and positions come from the estimates alone.
    layOut(false);
    updateGeometry();
    emit rowsChanged();
    // With no rows, schedule does nothing and nothing stays pending.
    rowsPending_ = !places_.empty();
    schedule();
}

const OptionRow& OptionsForm::rowAt(std::size_t index) const
{
    // Precondition: index < places_.size(); it is not checked here.
    const Place& place = places_[index];
    return model_->sections()[place.section].rows[place.row];
}

OptionsForm::MadeSection& OptionsForm::makeSection(std::size_t index)
{
    // Made once; later calls return the section already made.
    if (const auto found = sections_.find(index); found != sections_.end()) return found->second;
    const OptionSection& section = model_->sections()[index];
    MadeSection made;
    made.widget = new QWidget(this);
    made.widget->setObjectName(QStringLiteral("options.section.") + Texts::fromUtf8(section.title));
    made.header = sectionHeader(Texts::shown(section.title), made.widget);
    made.box = new SectionBox(made.widget);
    if (hasFooter(section)) {
        made.footer = label(footerText(), made.widget, Tone::secondary);
        made.footer->setObjectName(QStringLiteral("options.footer"));
        made.footer->setWordWrap(true);
        made.footer->setContentsMargins(4, 0, 0, 0);
    }
    // The map holds a copy of `made`; its widget pointers are the same ones, so showing
    // made.widget shows the inserted section.
    auto& inserted = sections_.emplace(index, made).first->second;
    // Positioned before it is shown, so it never appears at the origin.
    placeSection(index, inserted);
    made.widget->show();
    return inserted;
}

// --- Rows ----------------------------------------------------------------------------

OptionsForm::MadeRow& OptionsForm::makeRow(std::size_t index)
{
    if (const auto found = made_.find(index); found != made_.end()) return found->second;
    const Place place = places_[index];
    // The row's parent is its section's box, so the section is made first.
    MadeSection& section = makeSection(place.section);
    MadeRow made;
    made.view = new OptionRowView(model_, rowAt(index), section.box);
    // Matches layOut, which adds dividerHeight only between rows of a section.
    if (place.row > 0) made.divider = Divider::horizontal(section.box);
    auto& inserted = made_.emplace(index, made).first->second;
    // Measured before it is placed, so it gets its real height. Rows after it keep their old tops
    // until the caller runs layOut, as fill and reveal do.
    measure(index);
    placeRow(index, inserted);
    made.view->show();
    if (made.divider) made.divider->show();
    return inserted;
}

void OptionsForm::discard(QWidget* widget)
{
    // A section's first row has no divider, so null is expected here.
    if (!widget) return;
    // Out of the form at once, so that no search finds it; gone once the
    // events that may still reach it are delivered.
    widget->hide();
    // Taking it out of the form keeps findChildren, used by the tab code, from returning it.
    widget->setParent(nullptr);
    widget->deleteLater();
}

bool OptionsForm::measure(std::size_t index)
{
    const MadeRow& made = made_.at(index);
    made.view->ensurePolished();
    // The width a row gets inside the box, the same that placeRow gives it; at least 1.
    const int width = std::max(1, this->width() - 2 * boxBorder);
    int height = made.view->heightForWidth(width);
    // heightForWidth returns -1 when the row's layout has no height-for-width, and then the size
    // hint's height is used.
    if (height < 0) height = made.view->sizeHint().height();
    const int before = minimumWidth_;
    // The minimum width only grows. The box's two borders are added so the form can hold the row.
    minimumWidth_ = std::max(minimumWidth_, made.view->minimumSizeHint().width() + 2 * boxBorder);
    measured_[index] = true;
    if (minimumWidth_ > before) updateGeometry();
    // True also when a measurement replaces an estimate, which can move every row below it.
    if (heights_[index] == height) return false;
    heights_[index] = height;
    return true;
}

bool OptionsForm::measureRows()
{
    bool changed = false;
    for (const auto& entry : made_)
        changed = measure(entry.first) || changed;
    return changed;
}

void OptionsForm::refreshRows()
{
    // Only made rows redraw; rows made later read the model when they are built.
    for (const auto& [index, made] : made_)
        made.view->refresh();
    if (measureRows()) layOut(true);
}

std::vector<OptionRowView*> OptionsForm::rows() const
{
    // made_ is ordered by index, so the views come out in form order.
    std::vector<OptionRowView*> shown;
    shown.reserve(made_.size());
    for (const auto& [index, made] : made_)
        shown.push_back(made.view);
    return shown;
}

std::optional<std::size_t> OptionsForm::indexOf(std::string_view key) const
{
    // A linear scan over every row, made or not; the first match wins.
    for (std::size_t i = 0; i < places_.size(); ++i) {
        if (rowAt(i).key == key) return i;
    }
    return std::nullopt;
}

OptionRowView* OptionsForm::reveal(std::size_t index)
{
    if (index >= places_.size()) return nullptr;
    const bool made = made_.count(index) != 0;
    // The rows around it follow.
    rowsPending_ = true;
    OptionRowView* view = makeRow(index).view;
    if (!made) {
        layOut(true);
        emit rowsChanged();
    }
    // The scroll area has to know the new height first, or scrolling to a row near the end would
    // be clamped to the old range.
    takeHeight();
    // coveredTop_ is the vertical margin, which keeps the row clear of the bar over the area's
    // top.
    area_->ensureWidgetVisible(view, 0, coveredTop_);
    schedule();
    return view;
}

bool OptionsForm::isFilling() const { return rowsPending_; }

// --- Making what the view shows ------------------------------------------------------

void OptionsForm::schedule()
{
    // Without rows, or while a fill is already due, nothing more is queued.
    if (!places_.empty() && !fillTimer_.isActive()) fillTimer_.start();
}

std::pair<int, int> OptionsForm::viewSpan() const
{
    // The scroll bar's value is in content coordinates, so the form's offset inside the content is
    // subtracted. For example, with a value of 500, a form at y 40 and a viewport 300 high, the
    // span is [460, 760).
    const int offset = area_->widget() ? mapTo(area_->widget(), QPoint(0, 0)).y() : 0;
    const int top = area_->verticalScrollBar()->value() - offset;
    return { top, top + std::max(1, area_->viewport()->height()) };
}

std::pair<std::size_t, std::size_t> OptionsForm::rowsMeeting(int top, int bottom) const
{
    // The first row whose bottom is below `top`, and the first whose top is
    // at or below `bottom`.
    std::size_t first = static_cast<std::size_t>(
        std::partition_point(rowTops_.begin(), rowTops_.end(), [&](int rowTop) { return rowTop < top; })
        - rowTops_.begin());
    // rowTops_ rises in form order. Example: tops 0, 50, 100, each 50 high, and top 70: the
    // partition point is row 2, but row 1 ends at 100 > 70, so first is 1.
    if (first > 0 && rowTops_[first - 1] + heights_[first - 1] > top) --first;
    const auto end = static_cast<std::size_t>(std::partition_point(rowTops_.begin(), rowTops_.end(), [&](int rowTop) {
        return rowTop < bottom;
    }) - rowTops_.begin());
    // max keeps the range from being inverted when no row starts before bottom.
    return { first, std::max(first, end) };
}

void OptionsForm::fill()
{
    // Re-entry guard: showing rows and layOut's scroll bar change emit valueChanged, which is
    // connected to fill.
    if (filling_ || places_.empty()) return;
    filling_ = true;
    QElapsedTimer slice;
    slice.start();
    const auto [top, bottom] = viewSpan();
    const int height = bottom - top;
    const std::size_t before = made_.size();
    // Rows are dropped only beyond two view heights, and made within half a view height. Example:
    // view [1000, 1400) keeps [200, 2200] and makes [800, 1600), so scrolling back a little
    // remakes nothing.
    dropFarRows(top - 2 * height, bottom + 2 * height);
    const bool dropped = made_.size() != before;

    // What the view shows first, then half a view below and above it.
    const auto [first, end] = rowsMeeting(top, bottom);
    const auto [aroundFirst, aroundEnd] = rowsMeeting(top - height / 2, bottom + height / 2);
    bool madeAny = false;
    // The visible rows come first, then the rows below, then the rows above from nearest to
    // farthest. && stops at the first range that ran out of time, and the rest waits for the next
    // slice.
    const bool complete = makeRows(first, end, slice, false, madeAny) && makeRows(end, aroundEnd, slice, false, madeAny)
        && makeRows(aroundFirst, first, slice, true, madeAny);
    // Measured rows move the rows after them, into or out of view.
    if (madeAny) layOut(true);
    // Widths are estimated only in a pass that found nothing to make, so the estimates never delay
    // rows in view.
    if (complete && !madeAny) estimateWidths(slice);
    if (madeAny || dropped) emit rowsChanged();
    filling_ = false;
    // A pass that made rows stays pending: its layOut may have moved rows not made yet into view,
    // and the next pass checks.
    rowsPending_ = !complete || madeAny;
    // This also keeps going until every row has a width estimate.
    if (!complete || madeAny || widthsEstimated_ < places_.size()) schedule();
}

bool OptionsForm::makeRows(
    std::size_t first, std::size_t end, const QElapsedTimer& slice, bool backwards, bool& madeAny)
{
    for (std::size_t n = first; n < end; ++n) {
        // Backwards maps n to end-1 down to first. Example: first 3, end 6 gives 5, 4, 3.
        const std::size_t index = backwards ? end - 1 - (n - first) : n;
        if (made_.count(index) != 0) continue;
        makeRow(index);
        madeAny = true;
        // The time is checked only after making a row, so a slice makes at least one. The range
        // counts as done only if that row was its last.
        if (slice.elapsed() >= sliceMilliseconds) return n + 1 == end;
    }
    return true;
}

void OptionsForm::dropFarRows(int keepTop, int keepBottom)
{
    QWidget* focus = QApplication::focusWidget();
    std::vector<std::size_t> far;
    for (const auto& [index, made] : made_) {
        // The band test uses the tops and heights from the last layOut.
        const bool inBand = rowTops_[index] + heights_[index] >= keepTop && rowTops_[index] <= keepBottom;
        // The row being edited stays, wherever the view went.
        const bool holdsFocus = focus && made.view->isAncestorOf(focus);
        if (!inBand && !holdsFocus) far.push_back(index);
    }
    // Indices are collected first because erasing from made_ inside the loop over it would
    // invalidate the loop.
    for (const std::size_t index : far) {
        // A copy, since erase destroys the entry.
        const MadeRow made = made_.at(index);
        discard(made.view);
        discard(made.divider);
        made_.erase(index);
    }
    if (far.empty()) return;
    // A section without rows made goes too, unless it is in the band.
    std::vector<std::size_t> emptySections;
    for (const auto& [index, section] : sections_) {
        const SectionFrame& frame = frames_[index];
        // The first made row at or after the section's first row belongs to the section only if it
        // lies before endRow.
        const auto anyMade = made_.lower_bound(frame.firstRow);
        const bool hasRows = anyMade != made_.end() && anyMade->first < frame.endRow;
        // A section in the band stays without rows, so headers near the view stay up.
        const bool inBand = frame.top + sectionHeight(index) >= keepTop && frame.top <= keepBottom;
        if (!hasRows && !inBand) emptySections.push_back(index);
    }
    for (const std::size_t index : emptySections) {
        discard(sections_.at(index).widget);
        sections_.erase(index);
    }
}

// --- Geometry --------------------------------------------------------------------------

int OptionsForm::headerHeight() { return metrics().header; }

int OptionsForm::sectionHeight(std::size_t index)
{
    const SectionFrame& frame = frames_[index];
    // Example: header 17, box 100, footer 30 gives 17 + 6 + 100 + 6 + 30 = 159; without a footer,
    // 123.
    const int footer = frame.footerHeight > 0 ? headerSpacing + frame.footerHeight : 0;
    return headerHeight() + headerSpacing + frame.boxHeight + footer;
}

int OptionsForm::footerHeight()
{
    // The footer label has a left content margin of 4.
    const int width = std::max(1, this->width() - 4);
    // Cached for one width; resizes and font or style changes recompute it.
    if (footerHeight_ && footerHeight_->first == width) return footerHeight_->second;
    // A very tall rectangle, so the wrapped text is never cut short by the bounds.
    const QRect bounds = QFontMetrics(font()).boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, footerText());
    footerHeight_ = std::pair(width, bounds.height());
    return bounds.height();
}

void OptionsForm::layOut(bool keepView)
{
    // The row at the top of the view, and where it is in the view, so that
    // heights changing above it do not move what the user is looking at.
    std::optional<std::pair<std::size_t, int>> anchor;
    if (keepView && !rowTops_.empty()) {
        const int top = viewSpan().first;
        // At or above the form's top, the rows above the view have no height to change, so no
        // anchor is needed.
        if (top > 0) {
            const std::size_t index = rowsMeeting(top, top + 1).first;
            // rowsMeeting returns the row count when the view's top lies below every row.
            if (index < rowTops_.size()) anchor = std::pair(index, rowTops_[index] - top);
        }
    }

    rowTops_.assign(places_.size(), 0);
    const int header = headerHeight();
    int y = 0;
    for (std::size_t s = 0; s < frames_.size(); ++s) {
        if (s > 0) y += sectionSpacing;
        SectionFrame& frame = frames_[s];
        frame.top = y;
        int inBox = boxBorder;
        for (std::size_t row = frame.firstRow; row < frame.endRow; ++row) {
            if (row > frame.firstRow) inBox += dividerHeight;
            // Example: section at 0, header 17, heights 40 and 50: row 0 at 0+17+6+1 = 24, row 1
            // at 23+42 = 65, box 1+40+1+50+1 = 93.
            rowTops_[row] = y + header + headerSpacing + inBox;
            inBox += heights_[row];
        }
        frame.boxHeight = frame.endRow == frame.firstRow ? emptyBoxHeight : inBox + boxBorder;
        frame.footerHeight = frame.hasFooter ? footerHeight() : 0;
        y += sectionHeight(s);
    }
    const bool grew = y != totalHeight_;
    totalHeight_ = y;
    for (auto& [index, section] : sections_)
        placeSection(index, section);
    for (auto& [index, made] : made_)
        placeRow(index, made);
    // A change in the total height in either direction is passed on to the scroll area through
    // updateGeometry.
    if (grew) updateGeometry();

    if (anchor) {
        // The scroll bar's range has to include the new height first, or setValue would clamp to
        // the old maximum.
        takeHeight();
        const int offset = area_->widget() ? mapTo(area_->widget(), QPoint(0, 0)).y() : 0;
        // The anchor row's new top, minus its former distance from the view's top, converted back
        // to content coordinates.
        area_->verticalScrollBar()->setValue(rowTops_[anchor->first] - anchor->second + offset);
    }
}

void OptionsForm::takeHeight()
{
    // The scroll area learns of a new height through posted layout
    // requests; it takes it now, so that a position in the form can be
    // scrolled to at once.
    QWidget* content = area_->widget();
    if (!content) return;
    // Flushing the posted layout requests of the content, the viewport and the area, in that
    // order, updates the scroll bar's range now.
    if (QLayout* layout = content->layout()) layout->activate();
    QCoreApplication::sendPostedEvents(content, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(area_->viewport(), QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(area_, QEvent::LayoutRequest);
}

void OptionsForm::placeSection(std::size_t index, MadeSection& made)
{
    // Without a frame for the index, the section is left where it is.
    if (index >= frames_.size()) return;
    const SectionFrame& frame = frames_[index];
    const int header = headerHeight();
    // The header, box and footer are placed in the section widget's own coordinates, each
    // separated by headerSpacing.
    made.widget->setGeometry(0, frame.top, width(), sectionHeight(index));
    made.header->setGeometry(0, 0, width(), header);
    made.box->setGeometry(0, header + headerSpacing, width(), frame.boxHeight);
    if (made.footer)
        made.footer->setGeometry(
            0, header + headerSpacing + frame.boxHeight + headerSpacing, width(), frame.footerHeight);
}

void OptionsForm::placeRow(std::size_t index, MadeRow& made)
{
    const Place& place = places_[index];
    if (place.section >= frames_.size()) return;
    // A row's parent is its box, so its form-coordinate top is made relative to the box's top.
    const int boxTop = frames_[place.section].top + headerHeight() + headerSpacing;
    const int y = rowTops_[index] - boxTop;
    const int width = this->width() - 2 * boxBorder;
    made.view->setGeometry(boxBorder, y, width, heights_[index]);
    // The divider fills the dividerHeight gap layOut left just above the row.
    if (made.divider) made.divider->setGeometry(boxBorder, y - dividerHeight, width, dividerHeight);
}

// The width is the widest row measured or estimated so far, and the height is the laid-out total.
QSize OptionsForm::sizeHint() const { return { minimumWidth_, totalHeight_ }; }

// The same as sizeHint, so the form is never laid out narrower than its widest row.
QSize OptionsForm::minimumSizeHint() const { return sizeHint(); }

void OptionsForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Wrapped titles and notes take the new width.
    measureRows();
    layOut(true);
    schedule();
}

void OptionsForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::FontChange && event->type() != QEvent::StyleChange) return;
    // The metrics are dropped before re-estimating, so estimatedHeight measures with the new font
    // and style.
    metrics_.reset();
    footerHeight_.reset();
    for (std::size_t i = 0; i < places_.size(); ++i) {
        // Measured rows keep their heights until measureRows updates them; only estimates are
        // redone.
        if (!measured_[i]) heights_[i] = estimatedHeight(rowAt(i));
    }
    measureRows();
    layOut(true);
}

// --- Estimates -------------------------------------------------------------------------

const OptionsForm::Metrics& OptionsForm::metrics()
{
    if (metrics_) return *metrics_;
    // Measuring makes and polishes a picker, a toggle and a field: done once
    // for every form of the same fonts and style.
    static std::map<QString, Metrics> measured;
    const QString key = font().key() + QLatin1Char('|') + Fonts::monospaced().key() + QLatin1Char('|') + style()->name()
        + QLatin1Char('|') + QString::number(devicePixelRatioF());
    if (const auto found = measured.find(key); found != measured.end()) {
        metrics_ = found->second;
        return *metrics_;
    }
    Metrics m;
    m.titleLine = QFontMetrics(font()).height();
    m.keyLine = QFontMetrics(Fonts::monospaced()).height();
    m.header = QFontMetrics(Fonts::semibold(font())).height();
    // The controls as the style sizes them.
    QComboBox picker;
    picker.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    picker.addItem(QStringLiteral("M"));
    m.picker = picker.sizeHint().height();
    // What the style adds around the text: the combo's width minus the width of its one item.
    m.pickerChrome = picker.sizeHint().width() - QFontMetrics(picker.font()).horizontalAdvance(QStringLiteral("M"));
    QCheckBox toggle;
    m.toggle = toggle.sizeHint().height();
    m.toggleWidth = toggle.sizeHint().width();
    m.field = QLineEdit().sizeHint().height();
    // A character a little wider than the average, so that an estimate
    // rather errs wide.
    m.textCharacter = QFontMetrics(font()).averageCharWidth() * 9 / 8 + 1;
    m.monoCharacter = QFontMetrics(Fonts::monospaced()).horizontalAdvance(QLatin1Char('M'));
    measured.emplace(key, m);
    metrics_ = m;
    return *metrics_;
}

int OptionsForm::estimatedHeight(const OptionRow& row)
{
    const Metrics& m = metrics();
    // The title, the key line and, for a read-only row, its note.
    const bool readOnly = row.control.is<OptionControl::ReadOnly>();
    // One pixel separates each label line.
    const int labels = m.titleLine + 1 + m.keyLine + (readOnly ? 1 + m.titleLine : 0);
    const int control = row.control.is<OptionControl::Picker>() ? m.picker
        : row.control.is<OptionControl::Toggle>()               ? m.toggle
        : row.control.customField()                             ? m.field
                                                                : m.keyLine;
    // Example: title 16, key 15, picker 26: labels 32, the larger is 32, plus 12 gives 44.
    return std::max(labels, control) + rowVertical;
}

namespace {

// The characters of UTF-8 text: every byte but the continuation bytes.
int characters(std::string_view text)
{
    // Bytes of the form 10xxxxxx continue a character, so a two-byte character counts once.
    return static_cast<int>(std::count_if(
        text.begin(), text.end(), [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

// The characters of the longest word.
int longestWord(std::string_view text)
{
    int longest = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        // Only spaces split words. A missing space gives npos, clamped to the end; runs of spaces
        // give empty words that count 0, and empty text gives 0.
        const std::size_t end = std::min(text.find(' ', start), text.size());
        longest = std::max(longest, characters(text.substr(start, end - start)));
        start = end + 1;
    }
    return longest;
}

} // namespace

int OptionsForm::estimatedWidth(const OptionRow& row)
{
    // Counted in characters, not laid out: thousands of rows are estimated
    // between events, and the rows made are measured anyway.
    const Metrics& m = metrics();
    // The key line is the key, plus the hint and three more characters when the control is a
    // custom field.
    int keyLine = characters(row.key);
    if (const CustomField* field = row.control.customField()) keyLine += 3 + characters(field->hint());
    // The title wraps at spaces, so only its longest word limits the width.
    const int labels = std::max(keyLine * m.monoCharacter, longestWord(row.label) * m.textCharacter);
    int control = m.monoCharacter;
    if (const auto* picker = row.control.as<OptionControl::Picker>()) {
        // The picker can show "Not set", so that text counts as a choice too.
        int widest = characters("Not set");
        for (const auto& choice : picker->choices)
            widest = std::max(widest, characters(choice.text));
        control = widest * m.textCharacter + m.pickerChrome;
    } else if (row.control.is<OptionControl::Toggle>()) {
        control = m.toggleWidth;
    } else if (const CustomField* field = row.control.customField()) {
        control = field->isNumeric() ? 110 : 200;
    }
    // Example: labels 100 and a toggle 20 wide: 12+100+12+20+24+12+2 = 182.
    return rowSide + labels + rowSide + control + indicatorWidth + rowSide + 2 * boxBorder;
}

void OptionsForm::estimateWidths(const QElapsedTimer& slice)
{
    const int before = minimumWidth_;
    const auto& sections = model_->sections();
    // Section titles are counted once, on the first pass; 4 is room beside the header text.
    if (widthsEstimated_ == 0) {
        const QFontMetrics header(Fonts::semibold(font()));
        for (const auto& section : sections)
            minimumWidth_ = std::max(minimumWidth_, header.horizontalAdvance(Texts::shown(section.title)) + 4);
    }
    // Resumes where the last slice stopped; fill keeps scheduling until widthsEstimated_ reaches
    // the row count.
    while (widthsEstimated_ < places_.size() && slice.elapsed() < sliceMilliseconds) {
        minimumWidth_ = std::max(minimumWidth_, estimatedWidth(rowAt(widthsEstimated_)));
        ++widthsEstimated_;
    }
    if (minimumWidth_ != before) updateGeometry();
}

// --- Tab -------------------------------------------------------------------------------

std::vector<QWidget*> OptionsForm::tabStops(const OptionRowView* row)
{
    std::vector<QWidget*> stops;
    for (QWidget* widget : row->findChildren<QWidget*>()) {
        // A picker's list is a window of its own.
        if (widget->window() != row->window() || !(widget->focusPolicy() & Qt::TabFocus)) continue;
        if (!widget->isEnabled() || !widget->isVisibleTo(row)) continue;
        stops.push_back(widget);
    }
    return stops;
}

std::size_t OptionsForm::rowOf(const QWidget* widget) const
{
    // Only made rows are searched. A widget in no made row gives places_.size(), which callers
    // treat as not found.
    for (const auto& [index, made] : made_) {
        if (made.view == widget || made.view->isAncestorOf(widget)) return index;
    }
    return places_.size();
}

QWidget* OptionsForm::tabTarget(QWidget* from, bool next)
{
    const std::size_t index = rowOf(from);
    if (index >= places_.size()) return nullptr;
    const auto stops = tabStops(made_.at(index).view);
    const auto at = std::find_if(
        stops.begin(), stops.end(), [from](QWidget* stop) { return stop == from || stop->isAncestorOf(from); });
    // With a next (or previous) stop inside the same row, that stop is the target.
    if (at != stops.end()) {
        if (next && at + 1 != stops.end()) return *(at + 1);
        if (!next && at != stops.begin()) return *(at - 1);
    }
    // On to the neighbouring row, made when it was not.
    for (std::size_t other = next ? index + 1 : index; next ? other < places_.size() : other > 0;
         next ? ++other : --other) {
        const std::size_t target = next ? other : other - 1;
        const auto reached = tabStops(reveal(target));
        if (!reached.empty()) return next ? reached.front() : reached.back();
    }
    return nullptr;
}

QWidget* OptionsForm::edgeStop(bool first)
{
    for (std::size_t n = 0; n < places_.size(); ++n) {
        // Reveals rows from the start (or end) until one has a stop, so a form of rows without
        // stops reveals every row.
        const auto stops = tabStops(reveal(first ? n : places_.size() - 1 - n));
        if (!stops.empty()) return first ? stops.front() : stops.back();
    }
    return nullptr;
}

QWidget* OptionsForm::chainTabs(QWidget* previous) const
{
    for (const auto& [index, made] : made_) {
        for (QWidget* widget : made.view->findChildren<QWidget*>()) {
            // The same window and Tab filter as tabStops, but disabled and hidden widgets are
            // chained too. Each widget follows the one before it through setTabOrder.
            if (widget->window() != made.view->window() || !(widget->focusPolicy() & Qt::TabFocus)) continue;
            QWidget::setTabOrder(previous, widget);
            previous = widget;
        }
    }
    return previous;
}
