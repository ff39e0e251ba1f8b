#include "platform/qt/CommandTarget.h"

#include <utility>

namespace platform {

void CommandMap::Add(uint32_t id, Handler handler, Updater updater) {
    entries_[id] = Entry{std::move(handler), std::move(updater)};
}

bool CommandMap::OnCmdMsg(uint32_t id, CCmdUI* update) {
    const auto found = entries_.find(id);
    if (found == entries_.end()) return false;
    if (update != nullptr) {
        if (found->second.updater) found->second.updater(*update);
        return true;
    }
    // A copy: the handler may replace or remove its own entry while it runs.
    const Handler handler = found->second.handler;
    if (handler) handler();
    return true;
}

}  // namespace platform
