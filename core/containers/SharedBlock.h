// CSharedBlock: one allocation that the parts of a record share while it is loaded, so that a
// record of many small parts (a defect's reported-by entries and events, with their texts) costs
// one trip to the allocator instead of one per part.
//
//   {
//       CSharedBlock::Scope scope(bytesForTheParts);   // the reader measured what it will make
//       auto entry = std::make_unique<CReportedByEntry>(document);  // placed in the block
//       entry->Read(file);                               // its texts too
//   }                                                    // the block lives on in its parts
//
// Objects. A class opts in by routing its operator new and delete to NewObject and
// DeleteObject. While a scope is open on this thread and its block has room, NewObject places
// the object in the block; otherwise (no scope, or the reader measured short) the object gets an
// allocation of its own, so a measure that is wrong costs allocations, never correctness. Every
// object starts 8 bytes into its slot, after the address of the block it came from (null for an
// allocation of its own), so DeleteObject needs nothing but the object's address. Objects are
// aligned to 8 bytes: a class whose alignment is larger must not opt in (kAlignment). Objects come
// and go in any order; the block is freed with the last of them (and not before its scope ends).
//
// Texts. A counted string that lies inside the current block takes its characters from the
// block too (TakeText). Its characters then live exactly as long as the object that holds the
// string, which the string keeps in mind: a move out of it copies, and a change frees nothing.
//
// Layout: the objects are laid from the front of the block, 8-aligned, the texts from its end
// byte by byte, so a reader that counts each object's slot and each text's bytes (length and
// terminator) gets a block of exactly that size.
//
// Bulk loads. While a BulkScope is open on this thread (a table loading thousands of records),
// the blocks come one after another from runs of 2 MiB taken from the system
// (platform/Memory.h) instead of an allocation each: no allocator's bookkeeping per record, and
// a run's pages made in one call instead of a page fault per 4 KiB. A run is let go with the last
// of its blocks; until then the bytes of its freed blocks stay unused, so a run wastes at most
// what the records loaded into it took. A run let go waits, up to kKeptRuns of them, for the next
// bulk load (the project opened again), its pages still made, so that the load writes them at
// memory speed (where the machine is virtual, a page made afresh, or one the system was told it
// may take back, costs as much to write again as copying kilobytes). Once a run has waited
// kKeptRunsWarm, CoolKeptRuns, which the program's timer calls, leaves its pages for the system to
// take back whenever it needs memory; past kKeptRuns a run goes back to the system. A block too
// large for a run, or a run the system refuses, comes from the heap as without the scope.
//
// A block is used by one thread at a time (records are loaded and used on the GUI thread).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

class CSharedBlock {
public:
    // The alignment every object gets.
    static constexpr size_t kAlignment = 8;
    // The bytes an object of size bytes takes in a block, its block address included.
    static constexpr size_t SlotBytes(size_t size) { return kPrefix + Align(size); }

    // While it lives, objects and texts made on this thread may come from a block of bytes
    // bytes (none for 0). Scopes do not nest: an inner one leaves the outer one's block alone
    // and makes none.
    class Scope {
    public:
        explicit Scope(size_t bytes);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CSharedBlock* block_ = nullptr;
    };

    // While it lives, the blocks of the scopes opened on this thread come from runs (see
    // "Bulk loads" above). Bulk scopes nest; the run being filled is let go when the outermost
    // ends.
    class BulkScope {
    public:
        BulkScope();
        ~BulkScope();
        BulkScope(const BulkScope&) = delete;
        BulkScope& operator=(const BulkScope&) = delete;
    };

    // The most runs kept for the next bulk load once let go: 256 MiB, what the defects of a
    // project of 100,000 take with room to spare.
    static constexpr size_t kKeptRuns = 128;
    // The runs holding blocks now, on every thread, for tests that show a run is let go.
    static size_t RunsInUse();

    using Clock = std::chrono::steady_clock;
    // How long a kept run's pages stay made for a load that comes soon.
    static constexpr Clock::duration kKeptRunsWarm = std::chrono::seconds(60);
    // Leaves the pages of every run kept for kKeptRunsWarm or longer by now for the system to take
    // back (the run stays kept); answers how many runs it did so. Cheap when there is nothing to
    // do: the program's timer calls it on every tick.
    static size_t CoolKeptRuns(Clock::time_point now = Clock::now()) noexcept;

    // Memory for an object of size bytes, from the current block when it has room, else from
    // ::operator new. Throws std::bad_alloc as operator new does.
    static void* NewObject(size_t size);
    // Frees what NewObject gave; null is ignored.
    static void DeleteObject(void* object) noexcept;

    // An allocator of NewObject and DeleteObject, for the storage of a container that a record
    // reads: it then comes from the record's block too.
    template <class T>
    struct Allocator {
        static_assert(alignof(T) <= kAlignment, "a block aligns to 8 bytes at most");
        using value_type = T;
        Allocator() = default;
        template <class U>
        Allocator(const Allocator<U>&) noexcept {}
        T* allocate(size_t n) { return static_cast<T*>(NewObject(n * sizeof(T))); }
        void deallocate(T* items, size_t) noexcept { DeleteObject(items); }
        template <class U>
        bool operator==(const Allocator<U>&) const noexcept { return true; }
    };

    // Room for a text of bytes bytes (its terminator included) for the string at holder: from
    // the current block when holder lies inside it and it has room; else null.
    static char* TakeText(const void* holder, size_t bytes) noexcept;

    // The head of a run (defined where the runs are made).
    struct Run;

private:
    static constexpr size_t kPrefix = kAlignment;
    static constexpr size_t Align(size_t size) {
        return (size + kAlignment - 1) & ~(kAlignment - 1);
    }

    CSharedBlock() = default;
    static CSharedBlock* Make(size_t bytes);
    void Release() noexcept;
    bool Holds(const void* address) const noexcept;
    unsigned char* Begin() noexcept;

    // The run the block lies in (runs are aligned to their size); null for a block of its own.
    Run* OwnRun() noexcept;

    // A project holds a block per record: the header takes 16 bytes.
    // The block's parts and its scope.
    uint32_t references_ = 0;
    // In a run: the bytes the block takes there, its header included; 0 for a block of its own
    // from the heap.
    uint32_t runBytes_ = 0;
    // The room between the objects (front) and the texts (end), from the first object's place.
    uint32_t front_ = 0;
    uint32_t end_ = 0;
};
