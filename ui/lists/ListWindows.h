// CListWindows: the program's list windows as the project document asks for them. It makes a
// window of a kind with the maker set for that kind, puts it into the main window's client area
// (platform::MainClient) hidden, and lists the windows that exist from the bottom of the window
// stack to the top.
//
//   CListWindows windows;
//   windows.SetMaker(ListWindowKind::kTestConfigs, [] { return new CSystemListFrame; });
//   Services().listWindows = &windows;          // the document's ShowListWindow finds it
//
// A kind without a maker, or a program without a main client area, gets no window (null). A
// window that is closing is no longer listed.
//
// GUI thread only.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "core/services/IListWindows.h"

class CRecordListFrame;

class CListWindows : public IListWindows {
public:
    using Maker = std::function<CRecordListFrame*()>;

    // The windows of kind are made by maker from now on; a null maker makes none.
    void SetMaker(ListWindowKind kind, Maker maker);
    // Every kind the program has a window for (today the test configuration, customer, user,
    // user group and filter lists).
    void SetProgramMakers();

    IRecordListFrame* CreateListFrame(ListWindowKind kind) override;
    std::vector<IRecordListFrame*> GetListFrames() const override;

private:
    std::map<ListWindowKind, Maker> makers_;
};
