// Replay driver of the regular build: without arguments it runs the target's entry point over
// its seeds and a fixed number of deterministic mutations of them (the same every run, so a
// failure repeats); with file or folder arguments it replays those inputs (crash files that a
// libFuzzer run saved), and with --runs as well the seeds and mutations after them. --write-corpus
// DIR writes the seeds as files for a libFuzzer run.
#include "common/FuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// xorshift64*: small, fast and the same on every machine.
class Rng {
public:
    explicit Rng(uint64_t seed) : FState(seed ? seed : 1) {}
    uint64_t Next() {
        FState ^= FState >> 12;
        FState ^= FState << 25;
        FState ^= FState >> 27;
        return FState * 2685821657736338717ULL;
    }
    size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(Next() % n); }

private:
    uint64_t FState;
};

std::string Mutate(const std::vector<std::string>& seeds, const std::vector<std::string>& dict, Rng& rng) {
    std::string s = seeds[rng.Below(seeds.size())];
    const size_t steps = 1 + rng.Below(6);
    for (size_t k = 0; k < steps; ++k) {
        const size_t pos = rng.Below(s.size() + 1);
        switch (rng.Below(9)) {
        case 0: // flip a byte
            if (!s.empty()) {
                s[rng.Below(s.size())] ^= static_cast<char>(1u << rng.Below(8));
            }
            break;
        case 1: // random byte
            s.insert(pos, 1, static_cast<char>(rng.Below(256)));
            break;
        case 2: // dictionary token
        case 3:
            if (!dict.empty()) {
                s.insert(pos, dict[rng.Below(dict.size())]);
            }
            break;
        case 4: // delete a range
            if (!s.empty()) {
                s.erase(pos < s.size() ? pos : s.size() - 1, 1 + rng.Below(16));
            }
            break;
        case 5: // duplicate a range
            if (!s.empty()) {
                const size_t from = rng.Below(s.size());
                s.insert(pos, s.substr(from, 1 + rng.Below(64)));
            }
            break;
        case 6: // truncate
            s.resize(rng.Below(s.size() + 1));
            break;
        case 7: { // splice in part of another seed
            const std::string& other = seeds[rng.Below(seeds.size())];
            if (!other.empty()) {
                const size_t from = rng.Below(other.size());
                s.insert(pos, other.substr(from, 1 + rng.Below(other.size() - from)));
            }
            break;
        }
        default: { // repeat a token many times (deep nesting, long runs)
            if (!dict.empty()) {
                const std::string& token = dict[rng.Below(dict.size())];
                const size_t times = 1 + rng.Below(600);
                std::string run;
                run.reserve(token.size() * times);
                for (size_t t = 0; t < times; ++t) {
                    run += token;
                }
                s.insert(pos, run);
            }
            break;
        }
        }
    }
    return s;
}

void RunOne(const std::string& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

int ReplayPath(const std::filesystem::path& path) {
    // A target's crash folder is named whether or not any input was ever kept there.
    if (!std::filesystem::exists(path)) {
        return 0;
    }
    int count = 0;
    if (std::filesystem::is_directory(path)) {
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            count += ReplayPath(entry.path());
        }
        return count;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RunOne(input);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    long runs = 20000;
    bool runsGiven = false;
    uint64_t seed = 0x9E3779B97F4A7C15ULL;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atol(argv[++i]);
            runsGiven = true;
        } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 0);
        } else if (std::strcmp(argv[i], "--write-corpus") == 0 && i + 1 < argc) {
            const std::filesystem::path dir = argv[++i];
            std::filesystem::create_directories(dir);
            const auto seeds = FuzzSeeds();
            for (size_t k = 0; k < seeds.size(); ++k) {
                std::ofstream(dir / ("seed" + std::to_string(k)), std::ios::binary) << seeds[k];
            }
            return 0;
        } else {
            paths.emplace_back(argv[i]);
        }
    }
    if (!paths.empty()) {
        int count = 0;
        for (const auto& p : paths) {
            count += ReplayPath(p);
        }
        std::printf("replayed %d inputs\n", count);
        if (!runsGiven) {
            return 0;
        }
    }
    const auto seeds = FuzzSeeds();
    const auto dict = FuzzDictionary();
    for (const auto& s : seeds) {
        RunOne(s);
    }
    Rng rng(seed);
    for (long r = 0; r < runs; ++r) {
        RunOne(Mutate(seeds, dict, rng));
    }
    std::printf("%zu seeds and %ld mutated inputs ran clean\n", seeds.size(), runs);
    return 0;
}
