// List windows that record every call. A fake frame keeps the records it was given as rows (it
// does not touch the records' child lists: callers that rely on that are tested with the real
// windows) and its visibility; the fake framework keeps the frames in window-stack order.
#pragma once

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/services/IListWindows.h"
#include "fakes/Scripted.h"

namespace fakes {

class FakeListWindows;

class FakeRecordListFrame : public IRecordListFrame {
public:
    // One call: its operation's name and the argument that matters, if any.
    struct Call {
        std::string name;
        CRecord* record = nullptr;
        bool flag = false;
    };

    explicit FakeRecordListFrame(ListWindowKind kind) : kind(kind) {}

    ListWindowKind GetListWindowKind() const override { return kind; }

    void Setup(CDBDoc& doc, int32_t v1, int32_t v2, const UserListSettings* s) override {
        document = &doc;
        value1 = v1;
        value2 = v2;
        settings = s;
        Record("Setup");
    }
    bool RestorePlacement(std::string_view name, bool leaveHidden,
                          const ListWindowSizes& limits) override {
        valueName = std::string(name);
        sizes = limits;
        Record("RestorePlacement", nullptr, leaveHidden);
        return restorePlacementAnswer;
    }
    void SetTable(CRecordTable* recordTable) override {
        table = recordTable;
        Record("SetTable");
    }
    void ShowFrame() override {
        visible = true;
        Record("ShowFrame");
    }
    void BringToFront() override;
    void Hide() override {
        visible = false;
        Record("Hide");
    }
    bool IsVisible() const override { return visible; }
    void Close() override;

    void AddRecord(CRecord* record) override {
        rows.push_back(record);
        Record("AddRecord", record);
    }
    void Refresh(bool resort) override { Record("Refresh", nullptr, resort); }
    void RefillWithDeleted() override { Record("RefillWithDeleted"); }
    void UpdateRecord(CRecord* record) override { Record("UpdateRecord", record); }
    void OnFilterAdded(CRecord* filter) override { Record("OnFilterAdded", filter); }
    void OnFilterChanged(CRecord* filter) override { Record("OnFilterChanged", filter); }
    void OnFilterRemoved(CRecord* filter) override { Record("OnFilterRemoved", filter); }
    void OnRecordDeleted(CRecord* record) override {
        rows.erase(std::remove(rows.begin(), rows.end(), record), rows.end());
        Record("OnRecordDeleted", record);
    }
    void OnUserChanged() override { Record("OnUserChanged"); }

    std::vector<CRecord*> GetRecords() const override { return rows; }
    std::vector<CRecord*> GetSelectedRecords() const override { return selected; }
    void SelectRecords(std::span<CRecord* const> records, bool scroll) override {
        selected.clear();
        for (CRecord* record : records) {
            if (std::find(rows.begin(), rows.end(), record) != rows.end()) {
                selected.push_back(record);
            }
        }
        Record("SelectRecords", nullptr, scroll);
    }
    void RedrawList() override { Record("RedrawList"); }
    void ClearSelection() override {
        selected.clear();
        Record("ClearSelection");
    }
    void UpdateFonts() override { Record("UpdateFonts"); }

    void AddDefectTask(CRecord* defect) override { Record("AddDefectTask", defect); }
    void UpdateDefectTask(CRecord* defect) override { Record("UpdateDefectTask", defect); }
    void RemoveDefectTask(CRecord* defect) override { Record("RemoveDefectTask", defect); }
    void ResortList() override { Record("ResortList"); }

    // Every call's name, in order.
    std::vector<std::string> CallNames() const {
        std::vector<std::string> names;
        for (const Call& call : calls) {
            names.push_back(call.name);
        }
        return names;
    }

    ListWindowKind kind;
    bool restorePlacementAnswer = true;

    // State the calls left.
    CDBDoc* document = nullptr;
    int32_t value1 = 0;
    int32_t value2 = 0;
    const UserListSettings* settings = nullptr;
    std::string valueName;
    ListWindowSizes sizes;
    CRecordTable* table = nullptr;
    bool visible = false;
    std::vector<CRecord*> rows;
    std::vector<CRecord*> selected;

    std::vector<Call> calls;
    Journal* journal = nullptr;
    // The framework that made the frame; Close and BringToFront reorder or drop it there.
    FakeListWindows* owner = nullptr;

private:
    void Record(const char* name, CRecord* record = nullptr, bool flag = false) {
        calls.push_back({name, record, flag});
        Note(journal, "list " + std::to_string(static_cast<uint32_t>(kind)) + ": " + name);
    }
};

class FakeListWindows : public IListWindows {
public:
    IRecordListFrame* CreateListFrame(ListWindowKind kind) override {
        created.push_back(kind);
        if (failCreate) {
            return nullptr;
        }
        auto frame = std::make_unique<FakeRecordListFrame>(kind);
        frame->journal = journal;
        frame->owner = this;
        stack.push_back(std::move(frame));
        return stack.back().get();
    }
    std::vector<IRecordListFrame*> GetListFrames() const override {
        std::vector<IRecordListFrame*> frames;
        for (const auto& frame : stack) {
            frames.push_back(frame.get());
        }
        return frames;
    }

    // The open frame of that kind, or null.
    FakeRecordListFrame* Find(ListWindowKind kind) const {
        for (const auto& frame : stack) {
            if (frame->kind == kind) {
                return frame.get();
            }
        }
        return nullptr;
    }

    // Moves a frame to the top of the stack.
    void Raise(FakeRecordListFrame* frame) {
        auto it = FindInStack(frame);
        if (it != stack.end()) {
            std::unique_ptr<FakeRecordListFrame> moved = std::move(*it);
            stack.erase(it);
            stack.push_back(std::move(moved));
        }
    }
    // Destroys a frame, as closing it does.
    void Destroy(FakeRecordListFrame* frame) {
        auto it = FindInStack(frame);
        if (it != stack.end()) {
            closed.push_back(frame->kind);
            stack.erase(it);
        }
    }

    bool failCreate = false;

    // Open frames, bottom of the window stack first.
    std::vector<std::unique_ptr<FakeRecordListFrame>> stack;
    std::vector<ListWindowKind> created;
    // Kinds of the frames closed, in order (their placement stored).
    std::vector<ListWindowKind> closed;
    Journal* journal = nullptr;

private:
    std::vector<std::unique_ptr<FakeRecordListFrame>>::iterator FindInStack(
        FakeRecordListFrame* frame) {
        return std::find_if(stack.begin(), stack.end(),
                            [frame](const auto& entry) { return entry.get() == frame; });
    }
};

inline void FakeRecordListFrame::BringToFront() {
    visible = true;
    Record("BringToFront");
    if (owner != nullptr) {
        owner->Raise(this);
    }
}

inline void FakeRecordListFrame::Close() {
    Record("Close");
    if (owner != nullptr) {
        owner->Destroy(this);  // deletes this frame
    }
}

}  // namespace fakes
