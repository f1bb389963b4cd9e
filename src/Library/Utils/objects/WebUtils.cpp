#include "Library/Utils/objects/WebUtils.h"

#include "Library/Utils/core/errors/DebugOutput.h"
#include "Library/Utils/objects/ObjectBase.h"
#include "Library/Utils/objects/ObjectBaseCreateParms.h"
#include "Library/Utils/objects/ObjectTracker.h"

TObjectBaseCreateParms* ObjectBaseCreateParms = nullptr;
TObjectLeakTracker* LeakTracker = nullptr;
TLiveObjectTracker* LiveObjectTracker = nullptr;

void InitializeWebUtils() {
    IsValidAddress(nullptr); // reads the address range once, before other threads run
    if (!ObjectBaseCreateParms) {
        ObjectBaseCreateParms = new TObjectBaseCreateParms();
    }
    if (!LeakTracker) {
        LeakTracker = new TObjectLeakTracker(nullptr);
    }
    if (!LiveObjectTracker) {
        LiveObjectTracker = new TLiveObjectTracker();
    }
}

void FinalizeWebUtils() {
    OutputDebugString(QStringLiteral("Finalizing WebUtils"));
    delete ObjectBaseCreateParms;
    ObjectBaseCreateParms = nullptr;
    // The tracker stays reachable while it writes the summary; objects freed afterwards find none.
    delete LeakTracker;
    LeakTracker = nullptr;
    delete LiveObjectTracker;
    LiveObjectTracker = nullptr;
}
