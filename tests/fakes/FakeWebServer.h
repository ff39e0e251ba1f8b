// A request server that records what the application and the project document ask of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/services/IWebServer.h"
#include "fakes/Scripted.h"

namespace fakes {

// What one listening socket was asked, kept by the server after the socket is gone.
struct ListenerLog {
    std::vector<uint16_t> createdPorts;
    std::vector<int> backlogs;
    int closeCalls = 0;
    bool destroyed = false;
};

class FakeGatewayListener : public IGatewayListener {
public:
    FakeGatewayListener(std::shared_ptr<ListenerLog> log, int createAnswer, int listenAnswer)
        : log_(std::move(log)), createAnswer_(createAnswer), listenAnswer_(listenAnswer) {}
    ~FakeGatewayListener() override { log_->destroyed = true; }

    int Create(uint16_t port) override {
        log_->createdPorts.push_back(port);
        return createAnswer_;
    }
    int Listen(int backlog) override {
        log_->backlogs.push_back(backlog);
        return listenAnswer_;
    }
    void Close() override { ++log_->closeCalls; }

private:
    std::shared_ptr<ListenerLog> log_;
    int createAnswer_;
    int listenAnswer_;
};

class FakeWebServer : public IWebServer {
public:
    std::unique_ptr<IGatewayListener> CreateListener() override {
        auto log = std::make_shared<ListenerLog>();
        listeners.push_back(log);
        return std::make_unique<FakeGatewayListener>(log, createAnswer, listenAnswer);
    }
    void RunActiveUsersDialog(CDBDoc& document) override {
        activeUsersDialogs.push_back(&document);
        Note(journal, "active users dialog");
    }

    // Answers of the sockets made from now on (Windows Sockets codes; 0 success).
    int createAnswer = 0;
    int listenAnswer = 0;

    std::vector<std::shared_ptr<ListenerLog>> listeners;
    std::vector<CDBDoc*> activeUsersDialogs;
    Journal* journal = nullptr;
};

// A web session whose user and idle time a test sets, and which records every notice.
class FakeWebSession : public IWebSession {
public:
    enum class NoticeKind { kAdded, kChanged, kDeleted };
    struct Notice {
        NoticeKind kind;
        uint32_t tableCode;
        CRecord* record;
    };

    explicit FakeWebSession(uint32_t userId, uint64_t lastActivityTicks = 0)
        : userId(userId), lastActivityTicks(lastActivityTicks) {}
    ~FakeWebSession() override {
        if (destroyed != nullptr) {
            *destroyed = true;
        }
        Note(journal, Name() + ": deleted");
    }

    uint32_t GetUserId() const override { return userId; }
    uint64_t GetLastActivityTicks() const override { return lastActivityTicks; }

    void OnRecordAdded(uint32_t tableCode, CRecord* record) override {
        notices.push_back({NoticeKind::kAdded, tableCode, record});
        Note(journal, Name() + ": OnRecordAdded");
    }
    void OnRecordChanged(uint32_t tableCode, CRecord* record) override {
        notices.push_back({NoticeKind::kChanged, tableCode, record});
        Note(journal, Name() + ": OnRecordChanged");
    }
    void OnRecordDeleted(uint32_t tableCode, CRecord* record) override {
        notices.push_back({NoticeKind::kDeleted, tableCode, record});
        Note(journal, Name() + ": OnRecordDeleted");
    }
    bool SaveUserRecord() override {
        ++saveUserRecordCalls;
        Note(journal, Name() + ": SaveUserRecord");
        return saveUserRecordAnswer;
    }

    uint32_t userId;
    uint64_t lastActivityTicks;
    bool saveUserRecordAnswer = true;

    std::vector<Notice> notices;
    int saveUserRecordCalls = 0;
    // Set to true when the session is deleted (the document owns sessions).
    bool* destroyed = nullptr;
    Journal* journal = nullptr;

private:
    std::string Name() const { return "session " + std::to_string(userId); }
};

}  // namespace fakes
