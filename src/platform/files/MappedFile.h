#pragma once
// A regular file mapped into memory read-only, so decoders and checksums read only the pages
// they touch and nothing is copied. Reading a mapped page the file no longer has (another
// program truncated it) or that the disk cannot deliver raises SIGBUS, which would end the
// program; while a MappedFile lives, such a page reads as zeros instead and Damaged() turns
// true, so its user can fail cleanly after the fact. The guard is a SIGBUS handler put back on
// top at each mapping, so one installed later (the crash report) does not take it away; faults
// it does not own go on to the handler it found.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

class EMappedFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What tells one state of a file from another: a file rewritten (even with the same size and
// within the same second) or replaced by another has other values.
struct TFileIdentity {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = 0;
    int64_t ModifiedNs = 0;
    int64_t ChangedNs = 0;
    bool operator==(const TFileIdentity&) const = default;
};
// The identity of the file at path now; none when it cannot be read.
std::optional<TFileIdentity> FileIdentityOf(const QString& path);

class TMappedFile {
public:
    // Maps the whole file; raises EMappedFileError for a file that is missing, unreadable, not a
    // regular file or empty.
    explicit TMappedFile(const QString& path);
    ~TMappedFile();
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;

    const char* Data() const { return FData; }
    size_t Size() const { return FSize; }
    std::string_view View() const { return {FData, FSize}; }
    // True once a page could not be read: the bytes read since are zeros, not the file's.
    bool Damaged() const;
    // Raises EMappedFileError naming the file when Damaged().
    void CheckIntact() const;
    // The identity of the file that was mapped.
    const TFileIdentity& Identity() const { return FIdentity; }

private:
    QString FPath;
    TFileIdentity FIdentity;
    const char* FData = nullptr;
    size_t FSize = 0;
    size_t FMapLength = 0;
    int FSlot = -1; // entry in the table the SIGBUS handler reads; -1 when none was free
};
