#pragma once
// The whole program: the main window joined with the windows of the floors above it (discs,
// exports, devices, printing, online). main() calls it once before start-up, and so do the tests
// that start the whole program; a second call changes nothing.
void AddProgramFeatures();
