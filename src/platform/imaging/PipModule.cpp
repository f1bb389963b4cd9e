// The library file's one export: the lookup of entries by their exported names. The entries
// themselves are in platform_imaging, linked in whole.
#include "platform/imaging/PipEntries.h"

extern "C" void* PipGetProcAddress(const char* name);

// Keeps the lookup referenced so the linker never drops it.
[[maybe_unused]] static PipGetProcAddressFn const kLookup = &PipGetProcAddress;
