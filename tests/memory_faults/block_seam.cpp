// The allocation calls, counted and perhaps refused on the armed thread,
// then passed to the next allocator: the address sanitizer's where it is
// linked, else the C library's.
#include "block_seam.h"

#include <link.h>
#include <malloc.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <new>

extern "C" {
// Weak, so each resolves to null unless the address sanitizer's runtime is linked in; the Next
// calls below test them to pick the sanitizer's allocator over the C library's.
void* __interceptor_malloc(size_t) __attribute__((weak));
void* __interceptor_calloc(size_t, size_t) __attribute__((weak));
void* __interceptor_realloc(void*, size_t) __attribute__((weak));
void __interceptor_free(void*) __attribute__((weak));
int __interceptor_posix_memalign(void**, size_t, size_t) __attribute__((weak));
void* __interceptor_aligned_alloc(size_t, size_t) __attribute__((weak));
void* __interceptor_memalign(size_t, size_t) __attribute__((weak));
// The C library's own entry points, reached by name because malloc and the rest are defined in
// this file, and calling them would come straight back here.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace
{

// Plain thread-locals of the program itself: reaching them allocates
// nothing.
thread_local bool t_armed = false;
thread_local bool t_fired = false;
thread_local uint64_t t_count = 0;
thread_local uint64_t t_refuse = 0;
thread_local size_t t_refusedSize = 0;

// The code of the spared library, and the blocks of it that are not spared.
uintptr_t g_spareFirst = 0, g_spareEnd = 0;
// SIZE_MAX spares every block of the spared library whatever its size; while both ends of the
// range are 0, no caller is spared.
size_t g_spareBelow = SIZE_MAX;

// Decides whether this block is the refused one. Only the armed thread counts. A block from the
// spared range under g_spareBelow bytes returns before the count, so it shifts no number. With
// Arm(3), the third counted block is refused and later ones pass. With Arm(0), the count starts at
// 1 and never equals 0, so nothing is refused.
bool Refused(size_t size, const void* caller)
{
    if (!t_armed)
        return false;
    const auto at = reinterpret_cast<uintptr_t>(caller);
    if (at >= g_spareFirst && at < g_spareEnd && size < g_spareBelow)
        return false;
    if (++t_count != t_refuse)
        return false;
    t_fired = true;
    t_refusedSize = size;
    // errno is set as the C library sets it when malloc fails, so callers that read it see a
    // refusal as real exhaustion.
    errno = ENOMEM;
    return true;
}

void* NextMalloc(size_t size)
{
    return __interceptor_malloc ? __interceptor_malloc(size) : __libc_malloc(size);
}

void NextFree(void* block)
{
    if (__interceptor_free)
        __interceptor_free(block);
    else
        __libc_free(block);
}

void* NextMemalign(size_t align, size_t size)
{
    return __interceptor_memalign ? __interceptor_memalign(align, size)
                                  : __libc_memalign(align, size);
}

// A refusal or a null from the next allocator becomes std::bad_alloc. Size 0 asks for 1 byte, so
// every new gets a distinct non-null block.
void* NewBlock(size_t size, const void* caller)
{
    void* block = Refused(size, caller) ? nullptr : NextMalloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* NewAligned(size_t size, std::align_val_t align, const void* caller)
{
    void* block = Refused(size, caller) ? nullptr : NextMemalign(size_t(align), size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    return block;
}

} // namespace

// Clears the last run's count and result before t_armed is set, so no block is judged against
// stale figures.
void lxblocks::Arm(uint64_t refuse)
{
    t_count = 0;
    t_refuse = refuse;
    t_fired = false;
    t_refusedSize = 0;
    t_armed = true;
}

// The count includes the refused block and every one after it.
uint64_t lxblocks::Disarm()
{
    t_armed = false;
    return t_count;
}

bool lxblocks::Fired()
{
    return t_fired;
}

size_t lxblocks::RefusedSize()
{
    return t_refusedSize;
}

// The callback returns 1 at the first loaded object whose file name contains name, which ends
// dl_iterate_phdr there. The range kept is that object's executable loadable segment, moved by its
// load address. A later call replaces the spared library and its size limit.
bool lxblocks::Spare(const char* name, size_t refuseFrom)
{
    struct SFind {
        const char* name;
        uintptr_t first, end;
    } find{name, 0, 0};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* f = static_cast<SFind*>(data);
            if (!info->dlpi_name || !strstr(info->dlpi_name, f->name))
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& h = info->dlpi_phdr[i];
                if (h.p_type == PT_LOAD && (h.p_flags & PF_X)) {
                    f->first = info->dlpi_addr + h.p_vaddr;
                    f->end = f->first + h.p_memsz;
                }
            }
            return 1;
        },
        &find);
    g_spareFirst = find.first;
    g_spareEnd = find.end;
    g_spareBelow = refuseFrom;
    return find.end != 0;
}

// __builtin_return_address(0) names the code that called malloc, which is what Spare's range is
// compared with.
extern "C" void* malloc(size_t size)
{
    return Refused(size, __builtin_return_address(0)) ? nullptr : NextMalloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    if (Refused(count * size, __builtin_return_address(0)))
        return nullptr;
    return __interceptor_calloc ? __interceptor_calloc(count, size) : __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, size_t size)
{
    // A shrink to nothing frees; it asks for no block.
    if ((block == nullptr || size != 0) && Refused(size, __builtin_return_address(0)))
        return nullptr;
    return __interceptor_realloc ? __interceptor_realloc(block, size) : __libc_realloc(block, size);
}

extern "C" void free(void* block)
{
    NextFree(block);
}

// A refusal returns ENOMEM and leaves *out as it was. Without the sanitizer, the block comes from
// __libc_memalign and goes back through the same free as every other block.
extern "C" int posix_memalign(void** out, size_t align, size_t size)
{
    if (Refused(size, __builtin_return_address(0)))
        return ENOMEM;
    if (__interceptor_posix_memalign)
        return __interceptor_posix_memalign(out, align, size);
    void* block = __libc_memalign(align, size);
    if (!block)
        return ENOMEM;
    *out = block;
    return 0;
}

extern "C" void* aligned_alloc(size_t align, size_t size)
{
    if (Refused(size, __builtin_return_address(0)))
        return nullptr;
    return __interceptor_aligned_alloc ? __interceptor_aligned_alloc(align, size)
                                       : __libc_memalign(align, size);
}

extern "C" void* memalign(size_t align, size_t size)
{
    return Refused(size, __builtin_return_address(0)) ? nullptr : NextMemalign(align, size);
}

// The caller's address is taken here and passed down, since inside NewBlock it would name operator
// new itself.
void* operator new(size_t size)
{
    return NewBlock(size, __builtin_return_address(0));
}

void* operator new[](size_t size)
{
    return NewBlock(size, __builtin_return_address(0));
}

// The nothrow forms give nullptr for a refusal instead of throwing.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return Refused(size, __builtin_return_address(0)) ? nullptr : NextMalloc(size ? size : 1);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return Refused(size, __builtin_return_address(0)) ? nullptr : NextMalloc(size ? size : 1);
}

void* operator new(size_t size, std::align_val_t align)
{
    return NewAligned(size, align, __builtin_return_address(0));
}

void* operator new[](size_t size, std::align_val_t align)
{
    return NewAligned(size, align, __builtin_return_address(0));
}

void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return Refused(size, __builtin_return_address(0))
               ? nullptr
               : NextMemalign(size_t(align), size ? size : 1);
}

void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return Refused(size, __builtin_return_address(0))
               ? nullptr
               : NextMemalign(size_t(align), size ? size : 1);
}

// Every delete form drops its size and alignment: each block, plain or aligned, goes back through
// NextFree.
void operator delete(void* block) noexcept
{
    NextFree(block);
}

void operator delete[](void* block) noexcept
{
    NextFree(block);
}

void operator delete(void* block, size_t) noexcept
{
    NextFree(block);
}

void operator delete[](void* block, size_t) noexcept
{
    NextFree(block);
}

void operator delete(void* block, std::align_val_t) noexcept
{
    NextFree(block);
}

void operator delete[](void* block, std::align_val_t) noexcept
{
    NextFree(block);
}

void operator delete(void* block, size_t, std::align_val_t) noexcept
{
    NextFree(block);
}

void operator delete[](void* block, size_t, std::align_val_t) noexcept
{
    NextFree(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    NextFree(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    NextFree(block);
}

void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    NextFree(block);
}

void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    NextFree(block);
}
