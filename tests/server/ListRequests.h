// Requests of the list and column commands as the tests send them, and their replies decoded.
//
//   const ListAnswer page = RequestList(wire::kDefectTableCode, cookie, 41);
//   EXPECT_EQ(page.status, 0);
//   EXPECT_EQ(page.reply.rows.size(), 5u);
//
// Every list reply is also checked to be exactly what wire::ListReply::Encode makes of it, so the
// server's streamed page and the reply's own layout never drift apart.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "server/ServerTestSupport.h"
#include "server/WebLogin.h"
#include "server/WebSession.h"
#include "wire/ByteStream.h"
#include "wire/ListMessages.h"
#include "wire/WireProtocol.h"

namespace servertest {

// A command's status byte and, when it is 0, its decoded reply.
template <typename Reply>
struct Answer {
    int status = -1;  // -1: no byte at all
    Reply reply;
    Bytes bytes;      // the whole reply, status byte included
};

using ListAnswer = Answer<wire::ListReply>;
using ColumnsAnswer = Answer<wire::LoadEditColHeadReply>;

inline ListAnswer DecodeListReply(const Bytes& bytes, bool defects) {
    ListAnswer answer;
    answer.bytes = bytes;
    if (bytes.empty()) return answer;
    answer.status = bytes[0];
    if (answer.status != 0) {
        EXPECT_EQ(bytes.size(), 1u) << "a failure status is the whole reply";
        return answer;
    }
    answer.reply.defects = defects;
    wire::ByteSource source(bytes.data() + 1, bytes.size() - 1);
    EXPECT_TRUE(answer.reply.Decode(source));
    EXPECT_EQ(source.Remaining(), 0u);
    wire::ByteSink again;
    answer.reply.Encode(again);
    EXPECT_EQ(again.Bytes(), Bytes(bytes.begin() + 1, bytes.end()))
        << "the page differs from the reply's own encoding";
    return answer;
}

inline ListAnswer RequestList(uint32_t table, uint32_t cookie, uint32_t first) {
    return DecodeListReply(Send(wire::RecordListRequest{table, cookie, first}),
                           table == wire::kDefectTableCode);
}

inline ListAnswer RequestDefects(uint32_t cookie, uint32_t first) {
    return DecodeListReply(Send(wire::DefectsRequest{cookie, first}), true);
}

inline ColumnsAnswer RequestColumns(uint32_t cookie, uint32_t table) {
    ColumnsAnswer answer;
    answer.bytes = Send(wire::LoadEditColHeadRequest{cookie, table});
    if (answer.bytes.empty()) return answer;
    answer.status = answer.bytes[0];
    if (answer.status == 0) {
        wire::ByteSource source(answer.bytes.data() + 1, answer.bytes.size() - 1);
        EXPECT_TRUE(answer.reply.Decode(source));
        EXPECT_EQ(source.Remaining(), 0u);
    } else {
        EXPECT_EQ(answer.bytes.size(), 1u);
    }
    return answer;
}

// The status byte of a command without reply fields; -1 when nothing came.
template <typename Request>
int StatusOf(const Request& request) {
    const Bytes bytes = Send(request);
    if (bytes.empty()) return -1;
    EXPECT_EQ(bytes.size(), 1u);
    return bytes[0];
}

inline int SaveColumns(uint32_t cookie, uint32_t table, int16_t primary, int16_t secondary,
                       std::vector<uint16_t> columns) {
    return StatusOf(wire::SaveColumnHeadingsRequest{cookie, table, primary, secondary, columns});
}

inline int SortOn(uint32_t cookie, uint32_t table, int16_t position) {
    return StatusOf(wire::SortOnColumnRequest{cookie, table, position});
}

inline std::vector<uint32_t> RowIds(const wire::ListReply& reply) {
    std::vector<uint32_t> ids;
    for (const auto& row : reply.rows) ids.push_back(row.id);
    return ids;
}

}  // namespace servertest
