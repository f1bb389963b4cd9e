// A piece of test code built with debug information (the rest of the tests have none), so that
// call stacks captured in it can show their line numbers.
#include "CallStackProbe.h"

__attribute__((noinline)) std::unique_ptr<TCvCallStack> GrabWithDebugInfo(int* line) {
    *line = __LINE__ + 1;
    auto stack = std::make_unique<TCvCallStack>(true);
    asm volatile("" ::: "memory"); // keeps the call from becoming a tail call
    return stack;
}
