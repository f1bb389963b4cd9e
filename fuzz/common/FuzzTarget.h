#pragma once
// What every fuzz target defines: the libFuzzer entry point and the inputs its runs start from.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Valid and nearly valid inputs that the mutations start from.
std::vector<std::string> FuzzSeeds();
// Tokens of the input format that mutations insert (a libFuzzer dictionary too).
std::vector<std::string> FuzzDictionary();
