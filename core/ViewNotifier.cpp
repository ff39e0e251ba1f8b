/*
 * Delivers a broadcast code to the linked nodes that are enabled. Link writes both peer lists
 * while Unlink edits one, so the destructor clears the other side itself. Positions in the list
 * count from 1.
 */
#include "core/ViewNotifier.h"

#include <vector>

CViewNotifier::CViewNotifier() = default;

CViewNotifier::~CViewNotifier() {
    // Any derived part of this node is already destroyed here, so a peer may use the sender only
    // as a CViewNotifier.
    Broadcast(kNotifyDestroyed, this);
    while (PeerCount() != 0) {
        // Taking the last entry and dropping it before telling the peer makes the count fall on
        // every pass, which ends the loop.
        auto* peer = static_cast<CViewNotifier*>(peers_->GetValueAt(peers_->Count()));
        peers_->RemoveAt(1, peers_->Count());
        peer->Unlink(this);
    }
}

void CViewNotifier::Broadcast(int32_t code, void* sender) {
    if (!enabled_ || PeerCount() == 0) return;
    // A peer may unlink itself, or be destroyed, while it handles the notice: walk a copy and
    // call only those still linked.
    std::vector<CViewNotifier*> snapshot;
    snapshot.reserve(peers_->Count());
    for (uint32_t i = 1; i <= peers_->Count(); ++i) {
        snapshot.push_back(static_cast<CViewNotifier*>(peers_->GetValueAt(i)));
    }
    for (CViewNotifier* peer : snapshot) {
        if (IsLinkedTo(peer) && peer->enabled_) peer->OnNotify(code, sender);
    }
}

void CViewNotifier::Link(CViewNotifier* peer) {
    if (peer == nullptr || peer == this || IsLinkedTo(peer)) return;
    Peers().InsertAt(1, CDynamicArray::kEndIndex, &peer);
    // InsertAt is given the address of the pointer to store, and this has no address, so a local
    // holds it.
    CViewNotifier* self = this;
    if (!peer->IsLinkedTo(this)) peer->Peers().InsertAt(1, CDynamicArray::kEndIndex, &self);
}

CObjectList& CViewNotifier::Peers() {
    if (!peers_) peers_ = std::make_unique<CObjectList>();
    return *peers_;
}

void CViewNotifier::Unlink(CViewNotifier* node) {
    if (peers_) peers_->RemoveValue(node);
}

void CViewNotifier::OnNotify(int32_t code, void* sender) {}
