#include "core/containers/SharedBlock.h"

#include <cstring>
#include <new>

namespace {

// The block of the scope open on this thread; null outside one.
thread_local CSharedBlock* t_current = nullptr;

// The first object lies as aligned as the block.
constexpr size_t kHeader = 32;

}  // namespace

static_assert(sizeof(CSharedBlock) <= kHeader);

CSharedBlock* CSharedBlock::Make(size_t bytes) {
    void* memory = ::operator new(kHeader + bytes);
    auto* block = new (memory) CSharedBlock();
    block->front_ = 0;
    block->end_ = bytes;
    return block;
}

unsigned char* CSharedBlock::Begin() noexcept {
    return reinterpret_cast<unsigned char*>(this) + kHeader;
}

bool CSharedBlock::Holds(const void* address) const noexcept {
    const auto* begin = reinterpret_cast<const unsigned char*>(this) + kHeader;
    const auto* at = static_cast<const unsigned char*>(address);
    // The objects lie before front_: a string inside one of them lies there too.
    return at >= begin && at < begin + front_;
}

void CSharedBlock::Release() noexcept {
    if (--references_ != 0) return;
    this->~CSharedBlock();
    ::operator delete(static_cast<void*>(this));
}

CSharedBlock::Scope::Scope(size_t bytes) {
    if (bytes == 0 || t_current != nullptr) return;
    block_ = Make(bytes);
    block_->references_ = 1;
    t_current = block_;
}

CSharedBlock::Scope::~Scope() {
    if (block_ == nullptr) return;
    t_current = nullptr;
    block_->Release();
}

void* CSharedBlock::NewObject(size_t size) {
    CSharedBlock* block = t_current;
    const size_t slot = SlotBytes(size);
    unsigned char* start;
    if (block != nullptr && block->end_ - block->front_ >= slot) {
        start = block->Begin() + block->front_;
        block->front_ += slot;
        ++block->references_;
    } else {
        block = nullptr;
        start = static_cast<unsigned char*>(::operator new(slot));
    }
    std::memcpy(start, &block, sizeof block);
    return start + kPrefix;
}

void CSharedBlock::DeleteObject(void* object) noexcept {
    if (object == nullptr) return;
    unsigned char* start = static_cast<unsigned char*>(object) - kPrefix;
    CSharedBlock* block;
    std::memcpy(&block, start, sizeof block);
    if (block == nullptr) {
        ::operator delete(static_cast<void*>(start));
    } else {
        block->Release();
    }
}

char* CSharedBlock::TakeText(const void* holder, size_t bytes) noexcept {
    CSharedBlock* block = t_current;
    if (block == nullptr || !block->Holds(holder) || block->end_ - block->front_ < bytes) {
        return nullptr;
    }
    block->end_ -= bytes;
    return reinterpret_cast<char*>(block->Begin() + block->end_);
}
