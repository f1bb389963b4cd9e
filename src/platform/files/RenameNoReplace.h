#pragma once
// Renaming or moving a file or folder without ever replacing what already has the new name:
// rename(2) silently replaces an existing file (or empty folder), which the Windows move the
// program was designed around never did. Every rename or move that must not replace goes
// through here.
#include <QString>

// 0 once the entry has the new name; otherwise the errno, and nothing changed on disk: EEXIST
// when an entry of exactly that name exists (a file, a folder or a link, even a dangling one).
// On a file system that folds case, a change of letter case alone is still made.
int RenameNoReplace(const char* from, const char* to);
int RenameNoReplace(const QString& from, const QString& to);

// The call that renames with RENAME_NOREPLACE; tests put one in its place that answers EINVAL
// as older kernels and some file systems do (nullptr restores the real one).
using TRenameAt2 = int (*)(const char* from, const char* to);
void SetRenameAt2ForTesting(TRenameAt2 call);
