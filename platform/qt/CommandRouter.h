// CommandRouter: the chain a command travels until a target carries it. In the main window the
// chain is the active child frame, the main frame, then the application, which offers the open
// project's document first and then carries its own commands:
//
//   platform::CommandRouter router;
//   router.SetChildFrameStep([&] { return frame.ActiveChildFrame(); });
//   router.SetTargets({&frame, &application});
//   platform::CCmdUI state = router.Update(57602);   // enabled? checked? text?
//   router.Execute(57602);                           // runs it only when enabled
//
// Update asks the steps in order and stops at the first that carries the command; a command no
// step carries is disabled, so a menu item whose code does not exist yet stays grey instead of
// doing nothing. Execute runs the same update first and never runs a disabled command, whatever
// a menu item or a tool-bar button last showed: the state may have changed since they were
// drawn (a project closed by the timer, a right taken away by another station).
//
// The child-frame step is asked anew for every command, because the active child changes
// between commands. The router owns none of its targets; they must outlive it or be taken out
// first.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/qt/CommandTarget.h"

namespace platform {

class CommandRouter {
public:
    // The first step: the active child frame, or null when there is none.
    void SetChildFrameStep(std::function<ICommandTarget*()> activeChild);
    // The steps after the child frame, in order.
    void SetTargets(std::vector<ICommandTarget*> targets);
    const std::vector<ICommandTarget*>& Targets() const { return targets_; }

    // The update pass for id. The answer is disabled when no step carries the command.
    CCmdUI Update(uint32_t id) const;
    // Whether some step carries id (it may still be disabled).
    bool IsCarried(uint32_t id) const;
    // Runs id when a step carries it and its update leaves it enabled: true when it ran.
    bool Execute(uint32_t id) const;

private:
    // The steps for one command, the child frame first; a snapshot, so that a command that
    // changes the chain (a frame that closes) does not pull it from under the walk.
    std::vector<ICommandTarget*> Chain() const;
    bool UpdateThrough(const std::vector<ICommandTarget*>& chain, CCmdUI& update) const;

    std::function<ICommandTarget*()> activeChild_;
    std::vector<ICommandTarget*> targets_;
};

}  // namespace platform
