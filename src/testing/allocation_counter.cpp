/*
 * Replaces the global operator new and delete so that requests for heap memory are counted and can
 * be reported to a hook. Each new goes through allocate or allocate_aligned, which call count
 * before they take memory, so a request that then fails is counted too. The nothrow forms wrap the
 * same two and turn bad_alloc into nullptr. The counter and the hook are shared by all threads,
 * and deletes leave the count alone.
 */
#include "testing/allocation_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

#ifdef _WIN32
#include <malloc.h>
#endif

namespace {

std::atomic<std::uint64_t> allocations{0};
std::atomic<void (*)()> hook{nullptr};
// Kept per thread, so a hook running on one thread does not hide allocations made meanwhile on
// another.
thread_local bool in_hook = false;

void count() {
    if (in_hook) return;
    allocations.fetch_add(1, std::memory_order_relaxed);
    // Loaded once into h, so that a removal on another thread cannot turn the pointer null between
    // the test and the call.
    if (auto* h = hook.load(std::memory_order_relaxed)) {
        in_hook = true;
        h();
        in_hook = false;
    }
}

void* allocate(std::size_t size) {
    count();
    // malloc(0) may return null, which would pass for a failure here, so an empty request takes
    // one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

#ifdef _WIN32
// Windows has no aligned_alloc: aligned blocks come from _aligned_malloc and go back to
// _aligned_free.
void* aligned_memory(std::size_t align, std::size_t size) {
    // The argument order is the reverse of aligned_alloc's.
    return _aligned_malloc(size, align);
}
void release_aligned(void* p) {
    _aligned_free(p);
}
#else
void* aligned_memory(std::size_t align, std::size_t size) {
    return std::aligned_alloc(align, size);
}
void release_aligned(void* p) {
    std::free(p);
}
#endif

void* allocate_aligned(std::size_t size, std::align_val_t align) {
    count();
    const auto a = static_cast<std::size_t>(align);
    // aligned_alloc wants a size that is a multiple of the alignment, and not 0.
    const std::size_t rounded = size == 0 ? a : (size + a - 1) / a * a;
    // Near the top of size_t the rounding wraps and gives less than was asked, which is caught
    // here; normally a size of 65 with alignment 64 gives 128.
    if (rounded < size) throw std::bad_alloc();
    if (void* p = aligned_memory(a, rounded)) return p;
    throw std::bad_alloc();
}

}  // namespace

namespace testing_support {

std::uint64_t allocation_count() {
    return allocations.load(std::memory_order_relaxed);
}

void set_allocation_hook(void (*h)()) {
    // A thread that has already loaded the old hook may still call it after this returns.
    hook.store(h, std::memory_order_relaxed);
}

}  // namespace testing_support

// The plain forms take their memory from malloc and the aligned forms theirs from the aligned
// allocation, and each delete gives it back the same way.
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t align) {
    return allocate_aligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return allocate_aligned(size, align);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    try {
        return allocate_aligned(size, align);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    try {
        return allocate_aligned(size, align);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    release_aligned(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    release_aligned(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    release_aligned(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    release_aligned(p);
}
// The nothrow deletes run when a constructor throws inside a nothrow new expression, so they must
// release what the matching new took.
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    release_aligned(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    release_aligned(p);
}
