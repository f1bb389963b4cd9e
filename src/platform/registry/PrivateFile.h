#pragma once
// Files that belong to one user (settings, the secret file): created with mode 0600 in a
// folder of mode 0700, replaced atomically, and changed under an exclusive lock so that two
// programs of the suite writing at once do not lose each other's changes.
#include <QByteArray>
#include <QString>

#include <stdexcept>

class PrivateFileError : public std::runtime_error {
public:
    explicit PrivateFileError(const QString& message);
};

enum class PrivateReadResult { Ok, Missing, Failed };

// Reads the whole file; Missing when it does not exist, Failed (with errorText) otherwise.
PrivateReadResult ReadPrivateFile(const QString& path, QByteArray& data, QString* errorText = nullptr);

// Replaces path by data safely, always with mode 0600 (a link keeps leading to the file).
// Creates the folder (mode 0700) when missing. Raises PrivateFileError on failure.
void WritePrivateFileAtomically(const QString& path, const QByteArray& data);

// Holds an exclusive lock on "<path>.lock" for its lifetime (flock; blocks until granted).
class PrivateFileLock {
public:
    explicit PrivateFileLock(const QString& path);
    ~PrivateFileLock();
    PrivateFileLock(const PrivateFileLock&) = delete;
    PrivateFileLock& operator=(const PrivateFileLock&) = delete;

private:
    int FFd = -1;
};

// Identity of a file's current content for caches: changes whenever the file is replaced
// or rewritten. Zero when the file is missing.
struct FileStamp {
    quint64 Device = 0;
    quint64 Inode = 0;
    qint64 Size = -1;
    qint64 ModifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const QString& path);
