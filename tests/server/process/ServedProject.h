// korrinweb serving a project of a scratch folder to a raw client in the gateway's place, with
// alice logged in; the bytes of a request with its command code; and the answer a write gives
// while another station holds the project file's write lock (support/HoldLockProcess.h).
//
//   ServedProject served;
//   ASSERT_NO_FATAL_FAILURE(served.Start(path));
//   webclient::Exchange(served.port, WithCode(wire::WireCommandCode::SaveEditUser, request));
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/KorrinwebProcess.h"
#include "support/WebClient.h"
#include "wire/ByteStream.h"
#include "wire/RecordEditMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

template <typename Request>
webclient::Bytes WithCode(wire::WireCommandCode code, const Request& request) {
    wire::ByteSink sink;
    sink.WriteU8(uint8_t(code));
    request.Encode(sink);
    return sink.Take();
}

struct ServedProject {
    static constexpr int kServingTimeoutMs = 10000;

    // Starts korrinweb on the project at path, waits until it serves and logs alice in; a fatal
    // failure when any step does not come.
    void Start(const std::string& path) {
        port = webclient::FreePort();
        ASSERT_NE(port, 0);
        server = StartKorrinweb(path, "demo", "demo", port);
        ASSERT_TRUE(server->IsReady()) << server->Failure();
        ASSERT_TRUE(webclient::WaitUntilServing(port, kServingTimeoutMs)) << server->StandardError();
        const std::optional<uint32_t> login = webclient::Login(port, "alice", "alicepw");
        ASSERT_TRUE(login.has_value());
        cookie = *login;
    }

    // Opens stored record id of a record page (load: the page's Load command) and posts one field
    // of its first page as the gateway does; a fatal failure unless both answer status 0.
    void OpenAndPost(wire::WireCommandCode load, uint32_t table, uint32_t id, const std::string& tag,
                     const std::string& value) const {
        const wire::RecordEditRequest open{cookie, id, wire::kRecordModeEdit};
        ASSERT_EQ(webclient::Exchange(port, WithCode(load, open)).bytes.at(0), 0);
        wire::UpdateRecordRequest update;
        update.cookie = cookie;
        update.recordId = id;
        update.table = table;
        update.formPage = 1;
        update.record.fields = {{wire::WireFourCharCode(tag), value}};
        ASSERT_EQ(webclient::Exchange(port, WithCode(wire::WireCommandCode::UpdateRecord, update)).bytes,
                  webclient::Bytes{0});
    }

    // The server still runs: no request brought it down.
    void ExpectStillServing() const {
        EXPECT_FALSE(server->WaitForExit(0).has_value()) << server->StandardError();
    }

    std::unique_ptr<KorrinwebProcess> server;
    uint16_t port = 0;
    uint32_t cookie = 0;
};

// A write on a file another station holds: the request is answered DatabaseError and the
// connection closed, well before the client would give up.
inline void ExpectBusyFileAnswer(uint16_t port, const webclient::Bytes& request) {
    constexpr std::chrono::milliseconds kBusyReplyLimit{6000};
    const webclient::Reply busy = webclient::Exchange(port, request, kBusyReplyLimit);
    EXPECT_TRUE(busy.closed) << "no reply within 6 s";
    EXPECT_EQ(busy.bytes, webclient::Bytes{uint8_t(wire::WireStatus::DatabaseError)});
}
