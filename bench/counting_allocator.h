#pragma once

// Allocations made so far by the process that links counting_allocator.cpp in.
unsigned long allocation_count();
