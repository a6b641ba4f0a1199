// Every operator new of a benchmark program counted, so that a benchmark can
// report the heap allocations of the code it measures.
#pragma once

// Allocations made through operator new since the program started.
long long HeapAllocations();
