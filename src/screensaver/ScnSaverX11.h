#pragma once
// The few questions the screen saver asks the X server about windows it does not own: the
// windows XScreenSaver and the preview hand it. Every answer is "gone" without X11.
#include <QSize>
#include <QtGlobal>

enum class TXWindowState { Gone, Unmapped, Viewable };

bool X11Available();
quint64 X11RootWindow();
TXWindowState X11WindowState(quint64 window);
// Empty when the window is gone.
QSize X11WindowSize(quint64 window);
