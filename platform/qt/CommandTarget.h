// Commands as the menus, the tool bar and the windows see them: a command is a number; whoever
// carries it says whether it may run now (the update pass) and runs it.
//
//   class CMyFrame : public platform::ICommandTarget {
//       bool OnCmdMsg(uint32_t id, platform::CCmdUI* update) override {
//           if (id != kCloseCommand) return false;          // not ours: the chain goes on
//           if (update != nullptr) update->Enable(HasProject());
//           else Close();
//           return true;
//       }
//   };
//
// One entry does both halves, so that a command and the test that enables it cannot drift
// apart: with an update the target only describes the command's state, with none it runs it.
// A target that carries a command and leaves the update alone leaves it enabled, as a command
// with a handler and no update handler is. A command nobody carries is disabled
// (CommandRouter.h). Everything here is free of Qt, so that targets need no window to be
// tested; CommandActions.h puts the state on Qt's actions.
//
// Only the GUI thread routes commands.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

// The state of one command during one update pass. The first target that carries the command
// fills it in; what it does not touch keeps the defaults below.
class CCmdUI {
public:
    explicit CCmdUI(uint32_t id) : id_(id) {}

    uint32_t Id() const { return id_; }

    // Enabled unless a target says otherwise.
    void Enable(bool on = true) { enabled_ = on; }
    // 0 no check mark, anything else a check mark. A command whose update never calls this
    // shows no check mark and cannot hold one.
    void SetCheck(int check = 1) { check_ = check != 0 ? 1 : 0; }
    // Replaces the item's text (menu label, with '&' before the mnemonic); without a call the
    // text stays what it was.
    void SetText(std::string_view text) { text_ = std::string(text); }
    // Hides or shows the item; shown unless a target says otherwise. Used by lists of varying
    // length laid into a menu, such as the recent files.
    void Show(bool visible = true) { visible_ = visible; }

    bool IsEnabled() const { return enabled_; }
    // Whether a target set a check state at all, and the state.
    bool IsCheckable() const { return check_.has_value(); }
    bool IsChecked() const { return check_.value_or(0) != 0; }
    const std::optional<std::string>& Text() const { return text_; }
    bool IsVisible() const { return visible_; }

private:
    uint32_t id_;
    bool enabled_ = true;
    std::optional<int> check_;
    std::optional<std::string> text_;
    bool visible_ = true;
};

class ICommandTarget {
public:
    virtual ~ICommandTarget() = default;

    // update not null: the update pass. Answers true when this target carries command id, having
    // set update's state; false passes the command on and must leave update alone.
    // update null: runs the command; true when this target ran it.
    virtual bool OnCmdMsg(uint32_t id, CCmdUI* update) = 0;
};

// A target built from a table instead of a switch: each command has a handler and, when its
// state depends on something, an update function.
//
//   platform::CommandMap commands;
//   commands.Add(57602, [&] { CloseProject(); },
//                [&](platform::CCmdUI& ui) { ui.Enable(HasProject()); });
class CommandMap : public ICommandTarget {
public:
    using Handler = std::function<void()>;
    using Updater = std::function<void(CCmdUI&)>;

    // Carries id from now on, replacing what it had for id. A null updater leaves the command
    // enabled; a null handler makes a command that is shown but does nothing when run.
    void Add(uint32_t id, Handler handler, Updater updater = nullptr);
    void Remove(uint32_t id) { entries_.erase(id); }
    bool Carries(uint32_t id) const { return entries_.count(id) != 0; }

    bool OnCmdMsg(uint32_t id, CCmdUI* update) override;

private:
    struct Entry {
        Handler handler;
        Updater updater;
    };
    std::unordered_map<uint32_t, Entry> entries_;
};

}  // namespace platform
