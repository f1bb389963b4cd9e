#pragma once
// The tracked-object module: its program-wide objects, made at start-up after the general
// utilities and freed at the end, when the leak tracker writes its leak summary.
class TObjectBaseCreateParms;
class TObjectLeakTracker;
class TLiveObjectTracker;

extern TObjectBaseCreateParms* ObjectBaseCreateParms;
extern TObjectLeakTracker* LeakTracker;
extern TLiveObjectTracker* LiveObjectTracker;

// Reads the tracking parameters and creates the trackers. Objects are never leak-tracked before.
void InitializeWebUtils();
// Frees the parameters and the trackers; the leak summary goes to the debugger output.
void FinalizeWebUtils();

// Initialises the module for the lifetime of a program's main function.
class TWebUtilsModule {
public:
    TWebUtilsModule() { InitializeWebUtils(); }
    ~TWebUtilsModule() { FinalizeWebUtils(); }
    TWebUtilsModule(const TWebUtilsModule&) = delete;
    TWebUtilsModule& operator=(const TWebUtilsModule&) = delete;
};
