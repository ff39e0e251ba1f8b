/*
 * Makes numbered folders under one parent, in memory where possible and otherwise on disk, and
 * removes the memory parent at the end.
 */
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/File.h"

ScratchFolder::ScratchFolder() {
    std::string name = "/dev/shm/korrin-scratch-XXXXXX";
    // mkdtemp fills in the X's in place; if it fails, path_ stays empty and NewFolder uses disk_.
    if (platform::IsDirectory("/dev/shm") && ::mkdtemp(name.data()) != nullptr) path_ = name;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::NewFolder() {
    const std::string folder = (path_.empty() ? disk_.Path() : path_) + "/" + std::to_string(++made_);
    EXPECT_EQ(::mkdir(folder.c_str(), 0700), 0);
    return folder;
}
