#pragma once
// Saves a show as a runnable program file: written to a hidden file in the target's folder,
// made executable (0755) and renamed over the target once every session is attached. False
// when the show's progress handler cancelled; the target is then left as it was.
#include <QString>

class TCvSlideshow;

bool SaveShowProgram(TCvSlideshow& show, const QString& stubFile, const QString& targetFile);
