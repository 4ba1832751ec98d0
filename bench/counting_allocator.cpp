// Counts every allocation of the process it is linked into and, at exit, writes the count to the file that
// TRIVEL_ALLOCATION_REPORT names, so a benchmark can tell what a stretch of key steps allocated.

#include "counting_allocator.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

unsigned long allocations = 0;

struct Report {
    ~Report() {
        const char* path = std::getenv("TRIVEL_ALLOCATION_REPORT");
        if (path == nullptr) return;
        if (FILE* file = std::fopen(path, "w")) {
            std::fprintf(file, "%lu\n", allocations);
            std::fclose(file);
        }
    }
} report;

void* allocate(std::size_t size) {
    ++allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

}  // namespace

unsigned long allocation_count() { return allocations; }

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
