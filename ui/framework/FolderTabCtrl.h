// CFolderTabCtrl ("FTTabCtrl" in dialog templates): folder tabs down the left edge of a panel
// whose pages are built from dialog templates. A page's controls are made in the host dialog
// itself, beside the tab control, so the host's own code reaches them by id; switching pages
// hides one page's controls and shows the other's.
//
//   RegisterTabControlClass();                         // once, at start-up
//   auto* tabs = controls.Find<CFolderTabCtrl>(1301);  // made from the host's template
//   tabs->SetPageChanging([&] { return page.Validate(); });
//   int reports = tabs->AddPage(157);                  // the found-by reports page
//
// A page's template holds a marker: a control whose id is the tab control's own. Every other
// control is made at the place where the tab control stood when it was created, plus its offset
// from the marker. Labels of id -1 get ids of their own, -2, -3 and on, so the host can tell
// them apart. AddPage answers the page's index or a failure: -1 twenty pages already or a control
// that cannot be made, -2 no marker, -3 an id the host already uses, -4 no template; a failure
// leaves the host's controls as they were. The first page comes to the front at once; the
// others wait until chosen.
//
// The tabs stand one below the other at the left; a column that is full starts another, further
// left and half a tab lower, drawn behind. The user changes the page with a click on a tab or
// the Left and Right keys (wrapping around); the host is asked first and may refuse, and is told
// after the change. SelectPage changes it without asking. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace platform {
struct DialogTemplate;
}

// One page: its controls in the host, in template order, and what each shows when in front.
struct TabPage {
    int controlCount = 0;
    QRect tabRect;   // in the tab control's coordinates
    QRect textRect;  // the tab's text, 5 pixels inside it
    std::vector<int16_t> controlIds;
    std::vector<bool> controlShown;
    std::vector<QPointer<QWidget>> controls;
    std::string title;
    QIcon icon;  // shown instead of the title when set
};

struct TabControlState {
    static constexpr int kMaxPages = 20;

    int currentPage = -1;
    int tabWidth = 0;
    int tabHeight = 0;
    int tabAreaHeight = 0;
    int pageCount = 0;
    int columnCount = 0;
    int nextFreeId = -2;
    bool embossed = false;
    // In the host's coordinates: where the control stood when created, where it is placed (its
    // left edge one tab further left) and the strip between the two.
    QRect invalidRect;
    QRect placedRect;
    QRect homeRect;
    QFont font;  // the front tab's title; the other tabs use the class font
    std::vector<std::unique_ptr<TabPage>> pages;
};

class CFolderTabCtrl : public QWidget {
public:
    // Add-page failures, beside an index of 0 or more.
    static constexpr int kTooManyPages = -1;  // also: a control could not be made
    static constexpr int kNoMarker = -2;
    static constexpr int kIdInUse = -3;
    static constexpr int kNoTemplate = -4;

    // A tab control of id inside host; its place is taken when its first page comes (or at
    // Create) from its geometry then.
    CFolderTabCtrl(QWidget* host, int id);
    ~CFolderTabCtrl() override;

    int Id() const { return id_; }
    // Takes the control's present geometry as its home and lays it out; later calls do nothing.
    void Create();

    int AddPage(const platform::DialogTemplate* page);
    // The program's template of that id.
    int AddPage(int templateId);
    // A page titled title that holds no control yet: a host that makes a page's controls only
    // when the page is first chosen gives them with AddPageControl then. Its index, or
    // kTooManyPages.
    int AddPage(std::string_view title);
    // control, made by the host, becomes one of page's controls: shown with the page (when shown
    // is set) and hidden with it; at once hidden or shown as the page stands.
    void AddPageControl(int page, QWidget* control, bool shown = true);
    // False when there is no such page.
    bool RemovePage(int page);
    // The page whose title equals title without regard to case; -1 when none.
    int FindPage(std::string_view title) const;
    int GetPageCount() const { return state_.pageCount; }
    int GetCurrentPage() const { return state_.currentPage; }
    // Brings page to the front without asking the host; false when there is no such page.
    bool SelectPage(int page);
    // What a click on page's tab does: asks the host, brings the page to the front, tells the
    // host. True when page is in front now.
    bool SelectByUser(int page);
    int GetPageTitleLength(int page) const;
    bool GetPageTitle(int page, std::string& title) const;
    int GetTabWidth() const { return state_.tabWidth; }
    int GetTabHeight() const { return state_.tabHeight; }
    // Moves or resizes the area the pages stand in (the host's coordinates); the tabs follow its
    // left edge.
    void SetHomeRect(const QRect& rect);
    void SetTabWidth(int width);
    void SetTabHeight(int height);
    void SetPageIcon(int page, const QIcon& icon);
    // Shows or hides control id of page: at once when the page is in front, else when it comes.
    void ShowPageControl(int id, int page, bool show);

    // Asked before the user changes the page; false keeps it.
    void SetPageChanging(std::function<bool()> allow) { allow_ = std::move(allow); }
    // Told after the user changed the page.
    void SetPageChanged(std::function<void()> changed) { changed_ = std::move(changed); }

    const TabControlState& State() const { return state_; }
    // The control of a page by id; null when the page has none.
    QWidget* PageControl(int page, int id) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool IsPage(int page) const { return page >= 0 && page < state_.pageCount; }
    void Layout();
    // Appends page, lays out, brings it to the front when it is the first; its index.
    int AppendPage(std::unique_ptr<TabPage> page);
    void BringToFront(int page, bool byUser);
    void HidePage(TabPage& page);
    void ShowPage(TabPage& page);
    // The pages in the order their tabs are drawn: the front one first.
    std::vector<int> DrawingOrder() const;
    void DrawTab(QPainter& painter, const TabPage& page, bool front) const;

    QWidget* host_;
    int id_;
    bool created_ = false;
    TabControlState state_;
    std::function<bool()> allow_;
    std::function<void()> changed_;
};

// Makes "custom:FTTabCtrl" controls of dialog templates folder tab controls and makes the font
// their tabs are titled in. False, with nothing registered, when the font cannot be made.
bool RegisterTabControlClass();
// Undoes RegisterTabControlClass: templates make no more tab controls, the font goes.
void UnregisterTabControlClass();
// The registered class font; the application's font while none is registered.
QFont TabControlClassFont();
