#pragma once

// Heap allocations made so far by the test program (its operator new counts them).
long allocationsSoFar();
