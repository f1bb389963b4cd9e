// libFuzzer build: writes the target's seeds and dictionary where scripts/fuzz.sh asks, before
// libFuzzer reads its corpus folder.
#include "common/FuzzTarget.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    if (const char* dir = std::getenv("AMBRELIS_FUZZ_SEEDS_TO")) {
        std::filesystem::create_directories(dir);
        const auto seeds = FuzzSeeds();
        // Each seed goes to a file of its own, in binary so that line ends and 0 bytes stay as
        // they are.
        for (size_t k = 0; k < seeds.size(); ++k) {
            std::ofstream(std::filesystem::path(dir) / ("seed" + std::to_string(k)), std::ios::binary)
                << seeds[k];
        }
    }
    if (const char* file = std::getenv("AMBRELIS_FUZZ_DICT_TO")) {
        std::ofstream out(file);
        for (const auto& token : FuzzDictionary()) {
            out << '"';
            for (const unsigned char c : token) {
                // A quote, a backslash and bytes outside printable ASCII become \xNN. The unsigned
                // char matters: byte 0xC3 gives the hex indexes 12 and 3, where a signed char
                // could give a negative index.
                if (c == '"' || c == '\\' || c < 32 || c > 126) {
                    static const char hex[] = "0123456789ABCDEF";
                    out << "\\x" << hex[c >> 4] << hex[c & 15];
                } else {
                    out << c;
                }
            }
            out << "\"\n";
        }
    }
    return 0;
}
