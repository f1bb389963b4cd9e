#pragma once
// Replacing a picture file whole: the new contents are made in a temporary file in the
// picture's own folder, then renamed over it, so a crash or a full disk leaves either the old
// file or the new one, never a truncated picture, and no copy lands in a shared folder.
#include <QString>

namespace PictFileReplace {

// The file to write for a picture path: the target of a symbolic link, so the link stays.
QString WriteTarget(const QString& path);

// A new empty file in target's folder with target's permissions (only the owner's when the
// target is missing), created exclusively under an unguessable name ending in extension.
QString CreateSiblingTemp(const QString& target, const QString& extension);

// Syncs temp, gives it target's permissions and renames it over target, then syncs the
// folder. With mustExist a target that vanished meanwhile is not made again. False with errno
// kept in error when any step fails; target is then unchanged.
bool ReplaceWith(const QString& temp, const QString& target, bool mustExist, int& error);

// Writes source's bytes into the existing file dest; false with the reason in errorText.
bool CopyInto(const QString& source, const QString& dest, QString& errorText);

// Removes a temporary file when the work that made it ends, whichever way; after a successful
// ReplaceWith there is nothing left to remove.
class TTempFileGuard {
public:
    explicit TTempFileGuard(QString path) : FPath(std::move(path)) {}
    ~TTempFileGuard();
    TTempFileGuard(const TTempFileGuard&) = delete;
    TTempFileGuard& operator=(const TTempFileGuard&) = delete;

private:
    QString FPath;
};

// The system's text of an errno value; "none" for 0.
QString ErrorText(int error);

} // namespace PictFileReplace
