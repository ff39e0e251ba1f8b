// CTabControl: the row of folder tabs that the record windows and dialogs switch their pages
// with. Tabs count from 0; the owner hears of a change of tab after it happened and may refuse
// one before it happens (a page whose entries are wrong keeps the focus).
//
//   platform::CTabControl tabs;
//   tabs.InsertItem(0, "General");
//   tabs.InsertItem(1, "Notes");
//   tabs.SetSelChanging([&] { return page.Validate(); });
//   tabs.SetSelChange([&](int tab) { ShowPage(tab); });
//
// GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <QTabBar>

namespace platform {

class CTabControl : public QTabBar {
public:
    explicit CTabControl(QWidget* parent = nullptr);

    // Inserts a tab before tab (at the end when tab is past it); answers its index.
    int InsertItem(int tab, std::string_view text);
    int GetItemCount() const { return count(); }
    std::string GetItemText(int tab) const;
    int GetCurSel() const { return currentIndex(); }
    // Selects tab without asking or telling the owner; answers the tab selected before.
    int SetCurSel(int tab);

    // Asked before the user's change of tab; false keeps the current one.
    void SetSelChanging(std::function<bool()> allow) { allow_ = std::move(allow); }
    // Told after the user changed the tab.
    void SetSelChange(std::function<void(int)> changed) { changed_ = std::move(changed); }

    // What a click on tab does: asks, selects, tells. True when tab is now selected.
    bool SelectByUser(int tab);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Under the application's style a tab's size is kept for every bar (CachingStyle::KeptTabSize):
    // Qt measures every tab's text again at each layout of the bar and at each tab inserted.
    QSize tabSizeHint(int index) const override;

private:
    std::function<bool()> allow_;
    std::function<void(int)> changed_;
};

}  // namespace platform
