/*
 * One atomic hook serves all threads; a report loads it once, so a concurrent swap cannot null it
 * between test and call.
 */
#include "core/containers/LibraryError.h"

#include <atomic>

namespace {

std::atomic<LibraryErrorHook> gHook{nullptr};

}  // namespace

LibraryErrorHook SetLibraryErrorHook(LibraryErrorHook hook) {
    return gHook.exchange(hook);
}

void ReportLibraryError(const char* text) {
    if (LibraryErrorHook hook = gHook.load()) hook(text != nullptr ? text : "");
}
