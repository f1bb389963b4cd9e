#pragma once
// Test code built with debug information: stacks grabbed here know their line numbers.
#include "Library/Utils/core/errors/LibCallStack.h"

#include <memory>

// Grabs the stack; line is the line of the grab in the source.
std::unique_ptr<TCvCallStack> GrabWithDebugInfo(int* line);
