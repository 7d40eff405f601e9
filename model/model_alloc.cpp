#include "model_alloc.h"

#include "test_hooks.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

// Larger requests are refused outright; no model list comes near this. The
// bound is 64 GiB where size_t reaches it, else the largest object the
// platform allows (PTRDIFF_MAX, 2 GiB less one on 32-bit x86).
constexpr size_t kMaxAllocation =
    static_cast<size_t>(std::min<std::uint64_t>(std::uint64_t{1} << 36, PTRDIFF_MAX));

std::atomic<int> g_allocationsLeft{-1};

bool InjectedFailure()
{
    int left = g_allocationsLeft.load();
    while (left >= 0) {
        if (left == 0)
            return true;
        if (g_allocationsLeft.compare_exchange_weak(left, left - 1))
            return false;
    }
    return false;
}

}  // namespace

void* ModelAlloc(size_t bytes)
{
    if (bytes > kMaxAllocation || InjectedFailure())
        return nullptr;
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void ModelFree(void* p)
{
    std::free(p);
}

void ModelFailAllocationsAfter(int n)
{
    g_allocationsLeft.store(n < 0 ? -1 : n);
}
