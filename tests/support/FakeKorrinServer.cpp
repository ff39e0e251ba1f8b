/*
 * Each expectation or capture takes the peer's next connection, so a test must script them in the
 * order the gateway connects.
 */
#include "support/FakeKorrinServer.h"

FakeKorrinServer::FakeKorrinServer(std::chrono::milliseconds waitLimit) : peer_(waitLimit) {}

FakeKorrinServer::Exchange FakeKorrinServer::ExpectBytes(Bytes request) {
    // The Exchange holds only a reference to the peer's script, so it must not be used after this
    // server is gone.
    return Exchange(peer_.NextConnection().Expect(std::move(request)));
}

FakeKorrinServer::Exchange FakeKorrinServer::Capture(size_t count) {
    return Exchange(peer_.NextConnection().Capture(count));
}

std::string FakeKorrinServer::Finish() { return peer_.Finish(); }

size_t FakeKorrinServer::Connections() const { return peer_.Connections(); }

FakeKorrinServer::Bytes FakeKorrinServer::Received(size_t index) const { return peer_.Received(index); }
