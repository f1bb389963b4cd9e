#pragma once
// The reference a folder export is measured against: cp -r of the same pictures, the copy removed
// between iterations outside the timing.
#include <QDir>
#include <QProcess>
#include <QString>

#include <benchmark/benchmark.h>

inline void CopyTreeReference(benchmark::State& state, const QString& from, const QString& out) {
    for (auto _ : state) {
        QProcess p;
        p.start("cp", {"-r", from, out});
        if (!p.waitForFinished(3600000) || p.exitCode() != 0) {
            state.SkipWithError("cp failed");
            return;
        }
        state.PauseTiming();
        QDir(out).removeRecursively();
        state.ResumeTiming();
    }
}
