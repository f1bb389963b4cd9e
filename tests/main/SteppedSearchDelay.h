#pragma once
// The quick search's wait on a clock the test steps: no test sleeps.
#include "main/baseview/QuickSearch.h"

class SteppedSearchDelay : public TSearchDelay {
public:
    void Restart(int ms) override { Due = Now + ms; }
    void Stop() override { Due = -1; }
    bool Running() const override { return Due >= 0; }
    // Moves the clock on; the wait runs out when its time is reached.
    void Advance(int ms) {
        Now += ms;
        if (Due >= 0 && Now >= Due) {
            Due = -1;
            ++Fired;
            if (OnElapsed) {
                OnElapsed();
            }
        }
    }
    int Now = 0;
    int Due = -1;
    int Fired = 0;
};
