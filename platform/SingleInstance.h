// One server per desktop user. The first start takes a lock; a later start finds it taken, asks
// the running server to come to the front, and ends without showing anything of its own.
//
//   platform::SingleInstance instance([&] { RestoreAndRaiseMainWindow(); });
//   switch (instance.Start(prefs.multipleInstances)) {
//   case platform::InstanceStart::OtherActivated: return 0;   // the other one is in front now
//   case platform::InstanceStart::Holder:                     // later starts will ask us
//   case platform::InstanceStart::Alone: break;               // nobody answers for this desktop
//   }
//   ...
//   instance.Release();   // at exit; the destructor does it too
//
// The lock is flock(LOCK_EX | LOCK_NB) on the file "korrinweb.lock". flock belongs to the open
// file, so a holder that dies, however it dies, lets go with its last descriptor: no stale lock
// can keep a later start from running, and the file itself is never removed (removing a locked
// file lets two starts lock two different files). Beside the lock, the holder binds the local
// socket "korrinweb.sock", its door for later starts. A later start that cannot lock connects,
// sends "activate\n" and waits up to two seconds for "ok\n"; the holder calls onActivate (on the
// GUI thread, through an FdWatcher, so a modal dialog's nested loop answers too) and then answers.
// A holder that does not answer in time (hung, or its socket gone) costs only the wait: the new
// start runs without the lock. With multipleInstances the lock is still taken when free, so that
// a later ordinary start finds this server, but a start that finds it taken never ends for it.
//
// Where. Both files live in $XDG_RUNTIME_DIR when it is set to an absolute path, else in
// /tmp/korrinweb-<uid>; the folder is made, mode 0700, when missing. Another user could plant the
// files for us to use, so: no symbolic link is followed (the folder, the lock and the socket are
// each checked without following one), a folder, lock file or socket that belongs to another
// user is refused (the start then runs without the lock), a folder of ours that others may enter
// is closed to them, and a connection from a process of another user is hung up on unread.
//
// Used on the GUI thread only. The holder needs the process's FdWatcher factory installed.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/FdWatcher.h"

namespace platform {

enum class InstanceStart {
    Holder,          // this start holds the lock and answers later starts
    OtherActivated,  // the holder answered and is in front now: end at once, showing nothing
    Alone,           // runs without the lock (held by a silent holder, refused or unusable)
};

class SingleInstance {
public:
    static constexpr const char* kLockName = "korrinweb.lock";
    static constexpr const char* kSocketName = "korrinweb.sock";
    static constexpr int kAnswerWaitMs = 2000;

    // onActivate: what the holder does when a later start asks it to come to the front. directory:
    // where the lock and socket go; empty for DefaultDirectory(). answerWaitMs: how long a later
    // start waits for the holder's answer.
    explicit SingleInstance(std::function<void()> onActivate, std::string directory = {},
                            int answerWaitMs = kAnswerWaitMs);
    ~SingleInstance();

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock or asks the holder, as above. A second call answers what the first did.
    InstanceStart Start(bool multipleInstances);
    bool IsHolder() const { return lockFd_ >= 0; }
    // The folder used, once Start has chosen it.
    const std::string& Directory() const { return directory_; }

    // The holder removes its socket and lets go of the lock; nothing for a start that holds none.
    void Release();

    // $XDG_RUNTIME_DIR when it is set to an absolute path, else <tempRoot>/korrinweb-<uid>. Start
    // checks the folder; this only names it.
    static std::string DefaultDirectory(const std::string& tempRoot = "/tmp");

private:
    struct Connection;

    bool OpenDirectory();
    bool TakeLock(bool* heldByOther);
    void OpenDoor();
    bool AskHolder();
    void OnDoorReadable();
    void OnConnectionReadable(int id);
    void DropConnection(int id);

    std::function<void()> onActivate_;
    std::string directory_;
    int answerWaitMs_;
    bool started_ = false;
    InstanceStart outcome_ = InstanceStart::Alone;
    int directoryFd_ = -1;
    int lockFd_ = -1;
    int doorFd_ = -1;
    std::unique_ptr<FdWatcher> doorWatcher_;
    std::map<int, std::unique_ptr<Connection>> connections_;
    int nextConnectionId_ = 1;
};

}  // namespace platform
