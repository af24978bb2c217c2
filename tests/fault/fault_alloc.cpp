// fault_alloc.cpp -- a test-only allocator interposer, preloaded into a child zavi, that fails
// chosen allocations so that the handling of memory exhaustion can be tested.
//
// Environment of the child:
//   ZAVI_FAULT_NEW=N          the Nth call of operator new (any form, counted from 1 at the
//                             start of the process) fails: the throwing forms throw
//                             std::bad_alloc, the nothrow forms return null.
//   ZAVI_FAULT_MALLOC=MIN:MAX the first call of malloc for MIN to MAX bytes returns null.
//   ZAVI_FAULT_REPORT=FILE    at exit, "new CALLS live LIVE fired FIRED" is written to FILE:
//                             the calls of operator new, the blocks from it not yet
//                             released, and how many failures were injected.
//   ZAVI_FAULT_PROGRAM=NAME   all of the above apply only in a program of that name, so that
//                             a runner between the test and zavi (with-logger) is left alone.
// Only operator new is counted: the project's own code allocates through it, the Tcl library
// never does.  The interposer is not loaded into sanitizer builds, whose runtime has its own.

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" void *__libc_malloc(std::size_t size);

namespace {

std::atomic<unsigned long> new_calls{0};
std::atomic<long> new_live{0};
std::atomic<int> fired{0};
std::atomic<bool> malloc_armed{true};

// The settings, read from the environment once, on first use.  Reading them allocates
// nothing, so that malloc may consult them.
struct Settings {
    unsigned long fail_new = 0;
    std::size_t malloc_min = 1;
    std::size_t malloc_max = 0;
    const char *report = nullptr;
};

const Settings &settings()
{
    static const Settings s = [] {
        Settings made;
        const char *only = std::getenv("ZAVI_FAULT_PROGRAM");
        if (only != nullptr && std::strcmp(only, program_invocation_short_name) != 0) {
            return made;
        }
        if (const char *n = std::getenv("ZAVI_FAULT_NEW")) {
            made.fail_new = std::strtoul(n, nullptr, 10);
        }
        if (const char *m = std::getenv("ZAVI_FAULT_MALLOC")) {
            char *end = nullptr;
            made.malloc_min = std::strtoul(m, &end, 10);
            made.malloc_max = *end == ':' ? std::strtoul(end + 1, nullptr, 10) : made.malloc_min;
        }
        made.report = std::getenv("ZAVI_FAULT_REPORT");
        return made;
    }();
    return s;
}

// Whether this call of operator new is the one to fail.
bool fail_this_new()
{
    const unsigned long n = ++new_calls;
    if (n == settings().fail_new) {
        ++fired;
        return true;
    }
    return false;
}

void *allocate(std::size_t size)
{
    if (fail_this_new()) {
        return nullptr;
    }
    void *p = __libc_malloc(size == 0 ? 1 : size);
    if (p != nullptr) {
        ++new_live;
    }
    return p;
}

void *allocate_aligned(std::size_t size, std::align_val_t align)
{
    if (fail_this_new()) {
        return nullptr;
    }
    const auto a = static_cast<std::size_t>(align);
    void *p = std::aligned_alloc(a, (size + a - 1) / a * a);
    if (p != nullptr) {
        ++new_live;
    }
    return p;
}

void release(void *p)
{
    if (p != nullptr) {
        --new_live;
        std::free(p);
    }
}

// At the end of the process, after every other destructor of the program has run.
__attribute__((destructor)) void write_report()
{
    if (settings().report == nullptr) {
        return;
    }
    if (std::FILE *f = std::fopen(settings().report, "w")) {
        std::fprintf(f, "new %lu live %ld fired %d\n", new_calls.load(), new_live.load(),
                     fired.load());
        std::fclose(f);
    }
}

} // namespace

extern "C" void *malloc(std::size_t size)
{
    const Settings &s = settings();
    if (size >= s.malloc_min && size <= s.malloc_max && malloc_armed.exchange(false)) {
        ++fired;
        return nullptr;
    }
    return __libc_malloc(size);
}

void *operator new(std::size_t size)
{
    void *p = allocate(size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void *operator new[](std::size_t size)
{
    return operator new(size);
}

void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    return allocate(size);
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return allocate(size);
}

void *operator new(std::size_t size, std::align_val_t align)
{
    void *p = allocate_aligned(size, align);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void *operator new[](std::size_t size, std::align_val_t align)
{
    return operator new(size, align);
}

void *operator new(std::size_t size, std::align_val_t align, const std::nothrow_t &) noexcept
{
    return allocate_aligned(size, align);
}

void *operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t &) noexcept
{
    return allocate_aligned(size, align);
}

void operator delete(void *p) noexcept { release(p); }
void operator delete[](void *p) noexcept { release(p); }
void operator delete(void *p, std::size_t) noexcept { release(p); }
void operator delete[](void *p, std::size_t) noexcept { release(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { release(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { release(p); }
void operator delete(void *p, std::align_val_t) noexcept { release(p); }
void operator delete[](void *p, std::align_val_t) noexcept { release(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept { release(p); }
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept { release(p); }
