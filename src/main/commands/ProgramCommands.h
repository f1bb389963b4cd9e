#pragma once
// Connects the main window's commands to the windows of the rest of the program. Each hook
// set here enables its command; one place, so a window that lands is joined in one line.
#include <functional>

class TFormMainFrm;

void LinkProgramCommands(TFormMainFrm& frm);

// The windows of the floors above the main window (discs, exports, devices, printing, online)
// join its commands through linkers the whole program adds once, before start-up; each runs
// whenever a main window's commands are linked.
using TProgramCommandLinker = std::function<void(TFormMainFrm&)>;
void AddProgramCommandLinker(TProgramCommandLinker linker);
