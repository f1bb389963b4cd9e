#pragma once
// Console output of a benchmark run plus a closing table of ours / reference per case: cases
// are pairs named "<case>/ours" and "<case>/reference" (below 1: ours is faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // With repetitions only the median counts.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") {
                continue;
            }
            // The side is the part of the name after the case; settings such as
            // "/iterations:30" or "/real_time" may follow it.
            const std::string name = r.run_name.str();
            std::string side = "ours";
            auto at = name.find("/ours");
            if (at == std::string::npos) {
                side = "reference";
                at = name.find("/reference");
            }
            if (at == std::string::npos) {
                at = name.rfind('/');
                side = name.substr(at + 1);
            }
            Times[name.substr(0, at)][side] = r.GetAdjustedRealTime();
            Units[name.substr(0, at)] = benchmark::GetTimeUnitString(r.time_unit);
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // The figures mean little without the machine's load beside them (the console's header
        // gives the load at the start).
        char load[64] = "unknown\n";
        if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
            if (!std::fgets(load, sizeof load, f)) {
                std::snprintf(load, sizeof load, "unknown\n");
            }
            std::fclose(f);
        }
        std::printf("\nload average at the end: %s", load);
        std::printf("%-36s %14s %14s %8s\n", "case", "ours", "reference", "ratio");
        for (const auto& [name, t] : Times) {
            const double ours = t.count("ours") ? t.at("ours") : 0;
            const double ref = t.count("reference") ? t.at("reference") : 0;
            std::printf("%-36s %11.1f %-2s %11.1f %-2s %8.2f\n", name.c_str(), ours, Units[name].c_str(), ref,
                        Units[name].c_str(), ref > 0 ? ours / ref : 0.0);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> Times;
    std::map<std::string, std::string> Units;
};

// The whole main of a ratio benchmark program.
inline int RunRatioBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
