#pragma once
// Joins the device view and its commands to the main window.
class TFormMainFrm;

// Makes the main window's device view and sets its Devices menu entries.
void LinkDeviceCommands(TFormMainFrm& frm);
