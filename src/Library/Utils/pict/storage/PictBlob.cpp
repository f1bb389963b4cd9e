#include "Library/Utils/pict/storage/PictBlob.h"

#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr qint64 kChunkSize = 1024 * 1024;
// Larger blobs get a chunk of their own rather than wasting the rest of a shared one.
constexpr qint64 kLargestShared = 64 * 1024;

} // namespace

struct TPictBlob::TChunk {
    std::atomic<qint32> Refs{1};
    qint64 Capacity = 0;
    qint64 Used = 0;

    char* Bytes() { return reinterpret_cast<char*>(this + 1); }

    // Chunks are mapped with their pages made present in one go: touching fresh pages one
    // by one costs a fault each, which on some virtual machines is the bulk of a load.
    static TChunk* Make(qint64 capacity) {
        const std::size_t bytes = sizeof(TChunk) + std::size_t(capacity);
        void* memory =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (memory == MAP_FAILED) {
            throw std::bad_alloc();
        }
        auto* chunk = new (memory) TChunk;
        chunk->Capacity = capacity;
        return chunk;
    }
    void AddRef() { Refs.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            const std::size_t bytes = sizeof(TChunk) + std::size_t(Capacity);
            this->~TChunk();
            ::munmap(this, bytes);
        }
    }
};

TPictBlob TPictBlob::Store(const char* data, qint64 size) {
    TPictBlob blob;
    if (size <= 0) {
        return blob;
    }
    // The chunk this thread fills holds one reference of its own until it is replaced.
    thread_local struct TCurrent {
        TChunk* Chunk = nullptr;
        ~TCurrent() {
            if (Chunk) {
                Chunk->Release();
            }
        }
    } holder;
    TChunk*& current = holder.Chunk;
    TChunk* chunk = nullptr;
    if (size > kLargestShared) {
        chunk = TChunk::Make(size);
        chunk->Refs.store(0, std::memory_order_relaxed);
    } else {
        if (!current || current->Capacity - current->Used < size) {
            if (current) {
                current->Release();
            }
            current = TChunk::Make(kChunkSize);
        }
        chunk = current;
    }
    blob.FChunk = chunk;
    blob.FOffset = quint32(chunk->Used);
    blob.FSize = quint32(size);
    std::memcpy(chunk->Bytes() + chunk->Used, data, std::size_t(size));
    chunk->Used += size;
    chunk->AddRef();
    return blob;
}

TPictBlob::TPictBlob(const TPictBlob& other)
    : FChunk(other.FChunk), FOffset(other.FOffset), FSize(other.FSize) {
    if (FChunk) {
        FChunk->AddRef();
    }
}

TPictBlob& TPictBlob::operator=(const TPictBlob& other) {
    if (this != &other) {
        TPictBlob copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TPictBlob::TPictBlob(TPictBlob&& other) noexcept
    : FChunk(std::exchange(other.FChunk, nullptr)), FOffset(std::exchange(other.FOffset, 0)),
      FSize(std::exchange(other.FSize, 0)) {}

TPictBlob& TPictBlob::operator=(TPictBlob&& other) noexcept {
    if (this != &other) {
        Clear();
        FChunk = std::exchange(other.FChunk, nullptr);
        FOffset = std::exchange(other.FOffset, 0);
        FSize = std::exchange(other.FSize, 0);
    }
    return *this;
}

TPictBlob::~TPictBlob() {
    Clear();
}

const char* TPictBlob::Data() const {
    return FChunk ? FChunk->Bytes() + FOffset : nullptr;
}

void TPictBlob::Clear() {
    if (FChunk) {
        FChunk->Release();
        FChunk = nullptr;
    }
    FOffset = 0;
    FSize = 0;
}
