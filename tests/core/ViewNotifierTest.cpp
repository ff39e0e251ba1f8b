/*
 * Checks how linked notifier nodes pass notices to each other and how their links end. Link enters
 * each node in the other's list, while Unlink changes only the caller's list. Broadcast reaches
 * enabled peers, where Listener records code and sender so that a test can compare everything
 * heard.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/ViewNotifier.h"

namespace {

// Keeps every notice it hears; may destroy another node when it hears one.
class Listener : public CViewNotifier {
public:
    struct Notice {
        int32_t code;
        void* sender;
        bool operator==(const Notice&) const = default;
    };

    std::vector<Notice> heard;
    // Points to the owning pointer, not to the node, so the reset also leaves the owner null for
    // the test to check.
    std::unique_ptr<CViewNotifier>* destroyOnNotice = nullptr;

protected:
    void OnNotify(int32_t code, void* sender) override {
        heard.push_back({code, sender});
        if (destroyOnNotice != nullptr) destroyOnNotice->reset();
    }
};

TEST(ViewNotifierTest, UnlinkedNodeReachesNobody) {
    CViewNotifier node;
    EXPECT_TRUE(node.IsEnabled());
    EXPECT_EQ(node.PeerCount(), 0u);
    node.Broadcast(CViewNotifier::kNotifyRecordChanged, &node);  // nothing to call
}

TEST(ViewNotifierTest, BroadcastReachesEnabledPeersWithCodeAndSender) {
    CViewNotifier sender;
    Listener a;
    Listener b;
    sender.Link(&a);
    sender.Link(&b);
    sender.Link(&a);  // linked already
    EXPECT_EQ(sender.PeerCount(), 2u);
    EXPECT_TRUE(a.IsLinkedTo(&sender));

    int record = 0;
    sender.Broadcast(CViewNotifier::kNotifyRecordDeleted, &record);
    b.SetEnabled(false);
    sender.Broadcast(CViewNotifier::kNotifyRecordChanged, &record);
    sender.SetEnabled(false);
    sender.Broadcast(CViewNotifier::kNotifyOptionsApplied, &record);

    using N = Listener::Notice;
    // The first broadcast reaches both. The second misses b, which is disabled by then, and the
    // third reaches neither, although a is still enabled, because the sender is disabled.
    EXPECT_EQ(a.heard, (std::vector<N>{{9010, &record}, {9011, &record}}));
    EXPECT_EQ(b.heard, (std::vector<N>{{9010, &record}}));
}

TEST(ViewNotifierTest, DestroyedNodeSays202AndLeavesEveryPeer) {
    Listener a;
    Listener b;
    // The node lives in storage that outlasts it, so its address can be compared afterwards.
    std::optional<CViewNotifier> node(std::in_place);
    CViewNotifier* address = &*node;
    node->Link(&a);
    node->Link(&b);
    // Destruction sends 202 with the node's own address as sender and takes the node out of both
    // peers' lists.
    node.reset();
    using N = Listener::Notice;
    EXPECT_EQ(a.heard, (std::vector<N>{{202, address}}));
    EXPECT_EQ(a.PeerCount(), 0u);
    EXPECT_EQ(b.PeerCount(), 0u);
    a.Broadcast(1, &a);  // would reach the destroyed node if it were still listed
}

TEST(ViewNotifierTest, PeerDestroyedDuringBroadcastIsNotCalled) {
    CViewNotifier sender;
    Listener first;
    auto second = std::make_unique<CViewNotifier>();
    Listener third;
    sender.Link(&first);
    sender.Link(second.get());
    sender.Link(&third);
    first.destroyOnNotice = &second;

    sender.Broadcast(CViewNotifier::kNotifyRecordChanged, &sender);

    EXPECT_EQ(second, nullptr);
    // The destroyed node left the sender's list while the broadcast was running, taking it from 3
    // peers to 2, yet third must still be called exactly once.
    EXPECT_EQ(sender.PeerCount(), 2u);
    EXPECT_EQ(third.heard.size(), 1u);
}

TEST(ViewNotifierTest, UnlinkDropsOneSideOnly) {
    CViewNotifier a;
    CViewNotifier b;
    a.Link(&b);
    a.Unlink(&b);
    EXPECT_FALSE(a.IsLinkedTo(&b));
    EXPECT_TRUE(b.IsLinkedTo(&a));
    a.Unlink(&b);  // not there: nothing
}

}  // namespace
