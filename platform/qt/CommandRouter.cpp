/*
 * Offers a command to an ordered list of targets and stops at the first that answers true, passing
 * a CCmdUI to ask for its state and null to run it. Update, IsCarried and Execute each build a new
 * chain and share UpdateThrough for asking.
 */
#include "platform/qt/CommandRouter.h"

#include <utility>

namespace platform {

void CommandRouter::SetChildFrameStep(std::function<ICommandTarget*()> activeChild) {
    activeChild_ = std::move(activeChild);
}

void CommandRouter::SetTargets(std::vector<ICommandTarget*> targets) {
    targets_ = std::move(targets);
}

std::vector<ICommandTarget*> CommandRouter::Chain() const {
    std::vector<ICommandTarget*> chain;
    chain.reserve(targets_.size() + 1);
    // Calling an empty std::function would throw, so an unset step is skipped.
    if (activeChild_) {
        if (ICommandTarget* child = activeChild_()) chain.push_back(child);
    }
    for (ICommandTarget* target : targets_) {
        if (target != nullptr) chain.push_back(target);
    }
    return chain;
}

bool CommandRouter::UpdateThrough(const std::vector<ICommandTarget*>& chain,
                                  CCmdUI& update) const {
    for (ICommandTarget* target : chain) {
        if (target->OnCmdMsg(update.Id(), &update)) return true;
    }
    return false;
}

CCmdUI CommandRouter::Update(uint32_t id) const {
    CCmdUI update(id);
    // Needed because a CCmdUI starts enabled.
    if (!UpdateThrough(Chain(), update)) update.Enable(false);
    return update;
}

bool CommandRouter::IsCarried(uint32_t id) const {
    CCmdUI update(id);
    return UpdateThrough(Chain(), update);
}

bool CommandRouter::Execute(uint32_t id) const {
    // Both passes walk this one chain, so the child step is asked once.
    const std::vector<ICommandTarget*> chain = Chain();
    CCmdUI update(id);
    if (!UpdateThrough(chain, update) || !update.IsEnabled()) return false;
    for (ICommandTarget* target : chain) {
        if (target->OnCmdMsg(id, nullptr)) return true;
    }
    return false;
}

}  // namespace platform
