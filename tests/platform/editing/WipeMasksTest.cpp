// The wipe shapes: each turns the whole frame from the old picture to the new one, never back,
// and probe pixels turn when their code's shape says they should.
#include "platform/editing/WipeMasks.h"

#include <gtest/gtest.h>

namespace {

int NewCount(const TWipeMask& m, double p) {
    int n = 0;
    for (int y = 0; y < m.Height; ++y) {
        for (int x = 0; x < m.Width; ++x) {
            n += m.ShowsNew(x, y, p) ? 1 : 0;
        }
    }
    return n;
}

TEST(WipeMasksTest, EveryCodeRunsFromAllOldToAllNewWithoutTurningBack) {
    for (int code : KnownWipeCodes()) {
        const auto m = BuildWipeMask(code, 64, 48);
        EXPECT_EQ(NewCount(*m, 0), 0) << code;
        EXPECT_EQ(NewCount(*m, 1), 64 * 48) << code;
        int last = 0;
        for (double p = 0.05; p < 1; p += 0.05) {
            const int n = NewCount(*m, p);
            EXPECT_GE(n, last) << code << " at " << p;
            last = n;
        }
        EXPECT_GT(NewCount(*m, 0.5), 0) << code;
        EXPECT_LT(NewCount(*m, 0.5), 64 * 48) << code;
    }
    // An unknown code is the plain left-to-right wipe.
    EXPECT_EQ(BuildWipeMask(999, 8, 8)->Threshold, BuildWipeMask(1, 8, 8)->Threshold);
}

TEST(WipeMasksTest, ProbePixelsTurnWhereTheShapeSays) {
    // For each probe: the first of 0.25, 0.5, 0.75 at which the pixel shows the new picture
    // (0 when it is still old at 0.75), on a 160 x 120 frame.
    const struct {
        int Code, X, Y;
        double TurnsBy;
    } probes[] = {
        {1, 20, 60, 0.25},    {1, 60, 60, 0.5},     {1, 90, 60, 0.75},    {1, 130, 60, 0},
        {2, 80, 20, 0.25},    {2, 80, 70, 0.75},    {2, 80, 100, 0},      {7, 10, 10, 0.25},
        {7, 150, 110, 0.25},  {7, 40, 30, 0.75},    {7, 80, 60, 0},       {21, 80, 60, 0.25},
        {21, 20, 60, 0.75},   {21, 10, 60, 0},      {22, 80, 60, 0.25},   {22, 80, 5, 0},
        {41, 5, 5, 0.25},     {41, 70, 50, 0.5},    {41, 155, 115, 0},    {101, 80, 60, 0.25},
        {101, 2, 2, 0},       {119, 80, 60, 0.25},  {119, 80, 5, 0.75},   {119, 2, 2, 0},
        {127, 80, 30, 0.25},  {127, 110, 90, 0.75}, {201, 120, 20, 0.25}, {201, 120, 100, 0.5},
        {201, 40, 100, 0.75}, {201, 40, 20, 0},     {301, 10, 10, 0.25},  {301, 150, 30, 0.25},
        {301, 10, 30, 0.5},   {301, 10, 70, 0.75},  {301, 150, 110, 0},   {350, 5, 5, 0.25},
        {350, 155, 5, 0.5},   {350, 5, 110, 0.75},
    };
    for (const auto& probe : probes) {
        const auto m = WipeMask(probe.Code, 160, 120);
        double turned = 0;
        for (double p : {0.25, 0.5, 0.75}) {
            if (m->ShowsNew(probe.X, probe.Y, p)) {
                turned = p;
                break;
            }
        }
        EXPECT_EQ(turned, probe.TurnsBy) << "code " << probe.Code << " at " << probe.X << "," << probe.Y;
    }
}

} // namespace
