#pragma once
// File access that waits while another program of the suite (or another computer) holds a file
// open. Linux has no sharing modes, so the open modes' sharing part becomes an advisory lock
// (flock) taken with the open: exclusive for writers that deny others, shared for readers that
// let others read. A lock held elsewhere is the sharing violation, retried a quarter of a
// second later until the attempts are used up.
#include <QBuffer>
#include <QFile>
#include <QString>

#include <functional>

// Open modes: access in the low bits, sharing in 0x00F0, or the create mode.
enum : quint16 {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareCompat = 0x0000,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
};

// The text of a sharing violation, as the failure messages carry it.
inline constexpr const char* SharingViolationText =
    "The process cannot access the file because it is being used by another process.";

class TSafeFileStream : public QFile {
public:
    // Opens the file with the mode, trying up to attempts times, 250 ms apart, while the file
    // is held. Only sharing violations are retried; other failures raise at once
    // ("Cannot open file ..." / "Cannot create file ..."). When the attempts are used up:
    // "Tried " + attempts + " times to access : " + file + " - Error " + text.
    TSafeFileStream(const QString& fileName, quint16 mode, int attempts);

    // The wait between attempts (tests replace it; an empty function restores the sleep).
    static void SetRetryWait(std::function<void(int ms)> wait);
};

class TSafeMemoryStream : public QBuffer {
public:
    // Replaces the content with all bytes of the file, opened through TSafeFileStream for
    // reading with others allowed (40 attempts); the stream is left open at position 0.
    void LoadFromFile(const QString& fileName);
};
