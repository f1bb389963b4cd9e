#pragma once
// One log entry for a file that keeps failing to read: a file still being written changes at
// every rescan, and each change would otherwise read it again and log the same failure.
#include <QString>

// Logs text (with a header) unless this reader's failure of this file is already logged and the
// reader has not read the file fine since. reader names the routine (each logs its own failure).
void LogFileFailureOnce(const char* reader, const QString& fileName, const QString& text);
// The reader read the file fine: its next failure is logged again.
void ForgetFileFailure(const char* reader, const QString& fileName);
