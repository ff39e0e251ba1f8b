/*
 * Draws a column of folder tabs down the left side of a page frame and swaps sets of the host
 * dialog's controls as the front page changes. Each page keeps parallel lists of control ids,
 * shown flags and guarded pointers, while the controls themselves are the host's children lying
 * over this widget. Adding or removing a page, or resizing, runs Layout, which computes the tab
 * rectangles that painting and mouse clicks both read. Clicks, arrow keys and program calls meet
 * in BringToFront, which hides the old page and shows the new one. Create must record the home
 * rectangle before Layout runs, so the methods that need it call it first.
 */
#include "ui/framework/FolderTabCtrl.h"

#include <algorithm>
#include <optional>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include "core/containers/Compare.h"
#include "platform/qt/DialogTemplate.h"
#include "platform/qt/QtFonts.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TemplateBuilder.h"

namespace {

constexpr char kClassName[] = "FTTabCtrl";

// Empty while the class is not registered. As a local static it is built on first use, so a caller
// running during static initialisation still finds it ready.
std::optional<QFont>& ClassFont() {
    static std::optional<QFont> font;
    return font;
}

// Rounds to the nearest whole number for values that are not negative: MulDiv(12, 7, 4) is (84 +
// 2) / 4 = 21. The product is taken in long long so that it cannot overflow an int.
int MulDiv(int value, int numerator, int denominator) {
    return static_cast<int>((static_cast<long long>(value) * numerator + denominator / 2) /
                            denominator);
}

// The tab control of a host with that id, if the host has a child of that id at all.
QWidget* HostControl(QWidget& host, int id) {
    // Ids are kept as object names in decimal. The search stops at direct children, so a nested
    // widget with the same number does not count as a clash.
    return host.findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

}  // namespace

// Falls back to the application's font while no class font is registered, so a tab control made
// directly still has a font to measure and draw with.
QFont TabControlClassFont() { return ClassFont() ? *ClassFont() : QApplication::font(); }

bool RegisterTabControlClass() {
    QFont font(platform::QtFaceOf("MS Sans Serif"));
    font.setPointSize(8);
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    // A failed registration also withdraws an earlier one, so false leaves neither the font nor
    // the class behind.
    if (font.family().isEmpty()) {
        UnregisterTabControlClass();
        return false;
    }
    // Set before the class is registered, because the constructor measures its tabs with this font
    // as soon as a template makes a control.
    ClassFont() = font;
    platform::TemplateBuilder::RegisterControlClass(
        kClassName, [](const platform::DialogControl& control, QWidget* parent) -> QWidget* {
            return new CFolderTabCtrl(parent, control.id);
        });
    return true;
}

void UnregisterTabControlClass() {
    platform::TemplateBuilder::RegisterControlClass(kClassName, {});
    ClassFont().reset();
}

// The tabs start 12 dialog units wide and 12 high, where a horizontal unit is a quarter of the
// font's base width and a vertical one an eighth of its base height. The object name carries the
// id, which is how other code finds a control in the host. No place is recorded yet, since the
// geometry may still change before Create.
CFolderTabCtrl::CFolderTabCtrl(QWidget* host, int id) : QWidget(host), host_(host), id_(id) {
    setObjectName(QString::number(id));
    setFocusPolicy(Qt::StrongFocus);
    const platform::DialogUnits units(TabControlClassFont());
    state_.tabWidth = MulDiv(12, units.BaseWidth(), 4);
    state_.tabHeight = MulDiv(12, units.BaseHeight(), 8);
    state_.font = host != nullptr ? host->font() : QApplication::font();
}

// The pages hold their controls through QPointer, which does not own them, so the host's child
// list decides how long they live.
CFolderTabCtrl::~CFolderTabCtrl() = default;

// Takes the widget's present geometry as its home, once. Layout widens the widget to the left of
// that rectangle, so recording it a second time would move the page right edge-on to the tabs and
// shift it further left with each call.
void CFolderTabCtrl::Create() {
    if (created_) return;
    created_ = true;
    state_.homeRect = geometry();
    Layout();
}

// Ignored before Create, which reads the geometry itself. The resize comes before Layout because
// Layout keeps the current height and takes the greater of the two heights as the room for tabs,
// so a smaller home would otherwise have no effect.
void CFolderTabCtrl::SetHomeRect(const QRect& rect) {
    if (!created_ || rect == state_.homeRect) return;
    state_.homeRect = rect;
    resize(width(), rect.height());
    Layout();
}

// Null means no such page, no such id on it, or a control that has been destroyed since it was
// added.
QWidget* CFolderTabCtrl::PageControl(int page, int id) const {
    if (!IsPage(page)) return nullptr;
    const TabPage& entry = *state_.pages[page];
    for (size_t n = 0; n < entry.controlIds.size(); ++n) {
        if (entry.controlIds[n] == id) return entry.controls[n].data();
    }
    return nullptr;
}

void CFolderTabCtrl::Layout() {
    const int tabWidth = state_.tabWidth;
    const int tabHeight = state_.tabHeight;
    const int room = std::max(height(), state_.homeRect.height());
    int column = 0;
    int placed = 0;
    state_.columnCount = 0;
    // The row == 0 test lets each column take at least one tab, so the loop ends even when a tab
    // is taller than the room. With tabs 20 high and a room of 100, the first column takes four:
    // the fourth needs 81 pixels, a fifth would need 101.
    while (placed < state_.pageCount) {
        const int offset = (column * tabWidth) / 2;
        int row = 0;
        // A column takes tabs while they fit in the control's height: a tab below it could be
        // neither seen nor clicked.
        while (placed < state_.pageCount &&
               (row == 0 || offset + (row + 1) * tabHeight + 1 <= room)) {
            TabPage& page = *state_.pages[placed];
            const int top = offset + row * tabHeight + 1;
            // The left edge moves out by one tab width per column while the right edge stays at
            // tabWidth. With tabs 60 wide, column 1 starts at -60 and is 120 wide. The text keeps
            // to the outermost tab width, less 5 pixels on each side.
            const int left = -column * tabWidth;
            page.tabRect = QRect(left, top, tabWidth - left, tabHeight);
            page.textRect = QRect(left, top, tabWidth, tabHeight).adjusted(5, 5, -5, -5);
            ++row;
            ++placed;
        }
        ++column;
    }
    state_.columnCount = state_.pageCount == 0 ? 0 : column;
    state_.tabAreaHeight = tabHeight * state_.columnCount;

    const QRect home = state_.homeRect;
    state_.invalidRect = QRect(QPoint(home.left() - tabWidth, home.top()),
                               QPoint(home.left(), home.bottom()));
    // Worked out from the home rectangle, not from the current geometry, so repeated layouts give
    // the same place. The widget gains one tab width on the left and its right edge stays.
    const QRect placedRect(QPoint(home.left() - tabWidth, home.top()), home.bottomRight());
    // The second test puts the widget back when something else has moved it although the computed
    // rectangle is unchanged.
    if (placedRect != state_.placedRect || geometry().topLeft() != placedRect.topLeft()) {
        state_.placedRect = placedRect;
        setGeometry(placedRect.left(), placedRect.top(), placedRect.width(), height());
    }
    update();
    // The host is repainted too, since the widget may have uncovered part of it.
    if (host_ != nullptr) host_->update(state_.placedRect);
}

int CFolderTabCtrl::AddPage(int templateId) {
    return AddPage(platform::FindDialogTemplate(templateId));
}

// Checks everything it can before building, so these refusals leave the host untouched. The
// template must contain a control with this tab control's own id, and its other ids must be free
// among the host's children.
int CFolderTabCtrl::AddPage(const platform::DialogTemplate* dialog) {
    Create();
    if (dialog == nullptr || host_ == nullptr) return kNoTemplate;
    if (state_.pageCount >= TabControlState::kMaxPages) return kTooManyPages;
    if (platform::FindControl(*dialog, id_) == nullptr) return kNoMarker;
    for (const platform::DialogControl& control : dialog->controls) {
        // Static controls share one id and get their own numbers after building, so they cannot
        // clash here.
        if (control.id == platform::kIdStatic || control.id == id_) continue;
        if (HostControl(*host_, control.id) != nullptr) return kIdInUse;
    }

    std::vector<platform::TemplateBuilder::BuiltControl> made;
    if (!platform::TemplateBuilder::BuildInto(*host_, *dialog, state_.homeRect.topLeft(), id_,
                                              made)) {
        return kTooManyPages;
    }
    auto page = std::make_unique<TabPage>();
    page->title = std::string(dialog->caption);
    QWidget* previous = this;
    for (const platform::TemplateBuilder::BuiltControl& built : made) {
        int id = built.control->id;
        if (id == platform::kIdStatic) {
            // Numbers count down from nextFreeId, and the object name is changed along with the
            // stored id, so a static can be told from the others by either.
            id = state_.nextFreeId--;
            built.widget->setObjectName(QString::number(id));
        }
        page->controlIds.push_back(static_cast<int16_t>(id));
        // The wish to be shown comes from the template's style, not from the widget, whose state
        // also depends on which page is in front.
        page->controlShown.push_back((built.control->style & platform::kStyleHidden) == 0);
        page->controls.emplace_back(built.widget);
        // After the tab control in the tab order, each after the one made before it.
        if (built.widget->focusPolicy() != Qt::NoFocus) {
            QWidget::setTabOrder(previous, built.widget);
            previous = built.widget;
        }
        // Above the tab control, whose rectangle they lie in, so clicks reach them.
        built.widget->raise();
    }
    page->controlCount = static_cast<int>(made.size());
    return AppendPage(std::move(page));
}

int CFolderTabCtrl::AddPage(std::string_view title) {
    Create();
    if (state_.pageCount >= TabControlState::kMaxPages) return kTooManyPages;
    auto page = std::make_unique<TabPage>();
    page->title = std::string(title);
    return AppendPage(std::move(page));
}

// The first page comes to the front at once, without asking or telling the callbacks. This also
// holds for the first page added after all were removed.
int CFolderTabCtrl::AppendPage(std::unique_ptr<TabPage> page) {
    state_.pages.push_back(std::move(page));
    ++state_.pageCount;
    Layout();
    const int index = state_.pageCount - 1;
    if (index == 0) BringToFront(0, false);
    return index;
}

// The id is read from the control's object name, and a name that is not a number gives 0. The
// control joins the page for good: RemovePage deletes it with the others.
void CFolderTabCtrl::AddPageControl(int page, QWidget* control, bool shown) {
    if (!IsPage(page) || control == nullptr) return;
    TabPage& entry = *state_.pages[page];
    const int id = control->objectName().toInt();
    entry.controlIds.push_back(static_cast<int16_t>(id));
    entry.controlShown.push_back(shown);
    entry.controls.emplace_back(control);
    ++entry.controlCount;
    // Above the tab control, whose rectangle it lies in, so that clicks reach it.
    control->raise();
    control->setVisible(shown && page == state_.currentPage);
}

void CFolderTabCtrl::HidePage(TabPage& page) {
    for (size_t n = 0; n < page.controls.size(); ++n) {
        QWidget* control = page.controls[n].data();
        if (control == nullptr) continue;
        // Remembers what the program did to the control while the page was in front, so it returns
        // the same way. isHidden is used because isVisible would also be false for a control whose
        // host is not on screen yet.
        page.controlShown[n] = !control->isHidden();
        control->hide();
    }
}

void CFolderTabCtrl::ShowPage(TabPage& page) {
    for (size_t n = 0; n < page.controls.size(); ++n) {
        QWidget* control = page.controls[n].data();
        if (control != nullptr) control->setVisible(page.controlShown[n]);
    }
}

// Asks allow_ before anything changes, so a refusal leaves the old page as it was. The old page
// must be hidden before the new one is shown, since hiding is what records its flags. changed_
// runs last and sees the new current page. Both callbacks are skipped when the program makes the
// change.
void CFolderTabCtrl::BringToFront(int page, bool byUser) {
    if (!IsPage(page)) return;
    if (byUser && allow_ && !allow_()) return;
    if (IsPage(state_.currentPage)) HidePage(*state_.pages[state_.currentPage]);
    state_.currentPage = page;
    ShowPage(*state_.pages[page]);
    update();
    if (host_ != nullptr) host_->update(state_.placedRect);
    if (byUser && changed_) changed_();
}

bool CFolderTabCtrl::SelectPage(int page) {
    if (!IsPage(page)) return false;
    BringToFront(page, false);
    return true;
}

// Goes through the same question as a click, and returns false when the callback refused. A page
// already in front gives true without asking.
bool CFolderTabCtrl::SelectByUser(int page) {
    if (!IsPage(page)) return false;
    if (page != state_.currentPage) BringToFront(page, true);
    return state_.currentPage == page;
}

// Runs neither callback, even when the front page changes.
bool CFolderTabCtrl::RemovePage(int page) {
    if (!IsPage(page)) return false;
    const int last = state_.pageCount - 1;
    const bool front = page == state_.currentPage;
    // The page in front stays in front when another goes; when it goes itself, the one that
    // takes its place comes, or the one before it when it was the last.
    if (page < state_.currentPage || (front && page == last)) --state_.currentPage;
    std::unique_ptr<TabPage> gone = std::move(state_.pages[page]);
    state_.pages.erase(state_.pages.begin() + page);
    --state_.pageCount;
    // The host is the controls' parent, so dropping the page alone would leave them on the dialog.
    // A control already destroyed reads as null, and deleting null does nothing.
    for (QPointer<QWidget>& control : gone->controls) delete control.data();
    if (IsPage(state_.currentPage)) ShowPage(*state_.pages[state_.currentPage]);
    if (state_.pageCount == 0) state_.currentPage = -1;
    Layout();
    return true;
}

// Gives the first match, ignoring case, or -1. The title is copied because a string_view need not
// end in a zero, which c_str guarantees.
int CFolderTabCtrl::FindPage(std::string_view title) const {
    const std::string wanted(title);
    for (int page = 0; page < state_.pageCount; ++page) {
        if (CompareStringsNoCase(state_.pages[page]->title.c_str(), wanted.c_str()) == 0) {
            return page;
        }
    }
    return -1;
}

int CFolderTabCtrl::GetPageTitleLength(int page) const {
    return IsPage(page) ? static_cast<int>(state_.pages[page]->title.size()) : 0;
}

// Leaves title untouched when it returns false.
bool CFolderTabCtrl::GetPageTitle(int page, std::string& title) const {
    if (!IsPage(page)) return false;
    title = state_.pages[page]->title;
    return true;
}

void CFolderTabCtrl::SetTabWidth(int width) {
    Create();
    state_.tabWidth = width;
    Layout();
}

void CFolderTabCtrl::SetTabHeight(int height) {
    Create();
    state_.tabHeight = height;
    Layout();
}

void CFolderTabCtrl::SetPageIcon(int page, const QIcon& icon) {
    if (!IsPage(page)) return;
    state_.pages[page]->icon = icon;
    update();
}

// For a page behind, just the flag changes, and ShowPage applies it when the page comes to the
// front.
void CFolderTabCtrl::ShowPageControl(int id, int page, bool show) {
    if (!IsPage(page)) return;
    TabPage& entry = *state_.pages[page];
    for (size_t n = 0; n < entry.controlIds.size(); ++n) {
        if (entry.controlIds[n] != id) continue;
        entry.controlShown[n] = show;
        if (page == state_.currentPage && entry.controls[n] != nullptr) {
            entry.controls[n]->setVisible(show);
        }
    }
}

// Front tab first, then the rest by index: with four pages and page 2 in front, 2, 0, 1, 3.
// Painting and hit testing share this order, so where tabs overlap a click goes to the one that is
// seen.
std::vector<int> CFolderTabCtrl::DrawingOrder() const {
    std::vector<int> order;
    if (IsPage(state_.currentPage)) order.push_back(state_.currentPage);
    for (int page = 0; page < state_.pageCount; ++page) {
        if (page != state_.currentPage) order.push_back(page);
    }
    return order;
}

void CFolderTabCtrl::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    event->accept();
    const QPoint point = event->position().toPoint();
    if (point.x() > state_.tabWidth) return;
    for (int page : DrawingOrder()) {
        if (!state_.pages[page]->tabRect.contains(point)) continue;
        if (page != state_.currentPage) BringToFront(page, true);
        return;
    }
}

void CFolderTabCtrl::keyPressEvent(QKeyEvent* event) {
    if (state_.pageCount == 0 || (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    const int count = state_.pageCount;
    const int current = std::max(state_.currentPage, 0);
    // Adding count keeps the remainder from going negative: with four pages, Left on page 0 gives
    // (0 + 4 - 1) % 4 = 3, and Right on page 3 gives 0.
    const int next = event->key() == Qt::Key_Left ? (current + count - 1) % count
                                                  : (current + 1) % count;
    BringToFront(next, true);
}

void CFolderTabCtrl::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The dotted focus frame on the front tab depends on the focus, so gaining or losing it needs
    // a repaint.
    update();
}

void CFolderTabCtrl::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void CFolderTabCtrl::DrawTab(QPainter& painter, const TabPage& page, bool front) const {
    const QRect tab = page.tabRect;
    const QColor shadow = palette().color(QPalette::Dark);
    const int left = tab.left();
    // QRect::right is the last pixel inside, so this is one past it. The front tab's bottom lines
    // run that far, and the others stop a pixel short.
    const int right = tab.right() + 1;
    const int top = tab.top();
    const int bottom = tab.bottom();
    // Outline open on the right, where the tab joins its page.
    painter.fillRect(tab, palette().button());
    painter.setPen(Qt::white);
    painter.drawLine(right, top, left + 2, top);
    painter.drawLine(left + 2, top, left, top + 2);
    painter.drawLine(left, top + 2, left, bottom - 3);
    const int end = front ? right : right - 1;
    painter.setPen(Qt::black);
    painter.drawLine(left, bottom - 3, left + 2, bottom - 1);
    painter.drawLine(left + 2, bottom - 1, end, bottom - 1);
    painter.setPen(shadow);
    painter.drawLine(left + 2, bottom - 2, end, bottom - 2);

    if (!page.icon.isNull()) {
        painter.drawPixmap(left + 4, top + (tab.height() - 16) / 2, page.icon.pixmap(16, 16));
        // An icon takes the place of the title, and of the focus frame with it.
        return;
    }
    painter.setFont(front ? state_.font : TabControlClassFont());
    const QString title = platform::ToQString(page.title);
    const int flags = Qt::AlignCenter | Qt::TextSingleLine;
    if (state_.embossed) {
        // The white copy lies one pixel down and right and must be drawn first, so that the black
        // text covers it.
        painter.setPen(Qt::white);
        painter.drawText(page.textRect.translated(1, 1), flags, title);
    }
    painter.setPen(Qt::black);
    painter.drawText(page.textRect, flags, title);
    if (front && hasFocus()) {
        QPen dotted(Qt::black);
        dotted.setStyle(Qt::DotLine);
        painter.setPen(dotted);
        // drawRect with a one-pixel pen covers a pixel more than the rectangle's size, hence the
        // adjustment.
        painter.drawRect(page.textRect.adjusted(0, 0, -1, -1));
    }
}

void CFolderTabCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int tabWidth = state_.tabWidth;
    const QRect client = rect();
    const QColor shadow = palette().color(QPalette::Dark);
    // The page's frame, right of the tabs.
    painter.setPen(Qt::white);
    painter.drawLine(tabWidth, 0, client.right(), 0);
    painter.setPen(shadow);
    painter.drawLine(tabWidth, client.bottom() - 1, client.right() - 1, client.bottom() - 1);
    painter.drawLine(client.right() - 1, 0, client.right() - 1, client.bottom() - 1);
    painter.setPen(Qt::black);
    painter.drawLine(tabWidth, client.bottom(), client.right(), client.bottom());
    painter.drawLine(client.right(), 0, client.right(), client.bottom());

    // The page's left edge, open where the front tab joins it.
    int openTop = client.height() / 2;
    // With no page in front both ends meet at half height, so the two lines below form an unbroken
    // edge.
    int openBottom = openTop;
    if (IsPage(state_.currentPage)) {
        openTop = state_.pages[state_.currentPage]->tabRect.top();
        openBottom = state_.pages[state_.currentPage]->tabRect.bottom();
    }
    painter.setPen(Qt::white);
    painter.drawLine(tabWidth - 1, 0, tabWidth - 1, openTop);
    painter.drawLine(tabWidth - 1, openBottom, tabWidth - 1, client.bottom());

    // Each tab behind the ones drawn before it.
    QRegion drawn;
    for (int page : DrawingOrder()) {
        const TabPage& entry = *state_.pages[page];
        painter.save();
        // Clipping away what is already drawn makes the first tab painted the topmost. The save
        // and restore around it keep the clip, pen and font from carrying over to the next tab.
        painter.setClipRegion(QRegion(client).subtracted(drawn));
        DrawTab(painter, entry, page == state_.currentPage);
        painter.restore();
        // One pixel more to the right and below, because the outline reaches one past the
        // rectangle's right edge.
        drawn += entry.tabRect.adjusted(0, 0, 1, 1);
    }
}
