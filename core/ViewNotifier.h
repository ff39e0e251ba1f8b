// CViewNotifier is a change-notification node: the base of every record and a member of the
// project document. A node tells the nodes linked to it (its peers) what happened to it by
// broadcasting a code with a sender.
//
// Nothing in the program links nodes today, so every broadcast reaches nobody; the codes are
// kept so that a listener can be added without touching the senders:
//   202   the node is being destroyed (sent by the destructor, with the node as sender)
//   1600  display options were applied (the project document's own node)
//   9010  a record was deleted
//   9011  a record was changed
//
// Links are mutual: Link enters each node in the other's peer list, and a node that is destroyed
// leaves every peer's list, so no node keeps a pointer to a destroyed one.
//
// One thread (the GUI thread) uses nodes.
#pragma once

#include <cstdint>
#include <memory>

#include "core/containers/ObjectList.h"

class CViewNotifier {
public:
    static constexpr int32_t kNotifyDestroyed = 202;
    static constexpr int32_t kNotifyOptionsApplied = 1600;
    static constexpr int32_t kNotifyRecordDeleted = 9010;
    static constexpr int32_t kNotifyRecordChanged = 9011;

    // No peers; enabled.
    CViewNotifier();
    // Broadcasts kNotifyDestroyed with this node as sender, then leaves every peer's list.
    virtual ~CViewNotifier();

    CViewNotifier(const CViewNotifier&) = delete;
    CViewNotifier& operator=(const CViewNotifier&) = delete;

    // When this node is enabled, calls OnNotify(code, sender) of every enabled peer, in the order
    // they were linked. A peer that leaves the list during the broadcast (it is destroyed, or
    // unlinked) is not called after it has left.
    void Broadcast(int32_t code, void* sender);

    // Links this node and peer both ways; nothing for null, for this node itself, or when they
    // are linked already.
    void Link(CViewNotifier* peer);
    // Drops node from this node's peer list (only this side); nothing when it is not there.
    void Unlink(CViewNotifier* node);

    bool IsEnabled() const { return enabled_; }
    // A disabled node neither sends nor receives broadcasts.
    void SetEnabled(bool enabled) { enabled_ = enabled; }

    uint32_t PeerCount() const { return peers_ ? peers_->Count() : 0; }
    bool IsLinkedTo(const CViewNotifier* node) const {
        return peers_ && peers_->IndexOf(node) != 0;
    }

protected:
    // Called for every broadcast of a peer; the base ignores it.
    virtual void OnNotify(int32_t code, void* sender);

private:
    // The peer list, made at the first call.
    CObjectList& Peers();

    // Made with the first link: every record is a node, and nearly all of them never get a peer.
    std::unique_ptr<CObjectList> peers_;
    bool enabled_ = true;
};
