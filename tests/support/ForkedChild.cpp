#include "support/ForkedChild.h"

#include "platform/File.h"

void ForkedChild::StopBeforeWrite(int stopAt) {
    // The hook outlives this call; the child's one counter lives as long as the process.
    static int counted;
    static int target;
    counted = 0;
    target = stopAt;
    platform::SetWriteHook([](const platform::WriteHookCall& call) {
        if (!call.isSync && ++counted == target) raise(SIGSTOP);
        return platform::WriteHookDecision{};
    });
}
