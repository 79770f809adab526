// Heap allocations made so far by this process (benchmarks link the
// counting operator new of alloc_count.cpp).
#pragma once

long AllocationCount();
