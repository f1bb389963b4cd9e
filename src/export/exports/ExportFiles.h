#pragma once
// File helpers the export steps share: names made from library data that stay one path
// component, names kept unique against the disk and the names already handed out in a run, and
// files written under a temporary name beside their final one so a cut-short export never
// leaves a half file under a final name.
#include <QSet>
#include <QString>

namespace exportfiles {

// MakeValidFilename, and ".", ".." and a name that trims to nothing become "_", so album names
// (which may come from a sync) can never climb out of the destination or vanish.
QString SafeComponent(const QString& name);

// The folder lies inside root (both made canonical; the folder exists).
bool IsInside(const QString& folder, const QString& root);

// The first of name, base_01.ext, base_02.ext ... that neither exists on disk (any kind of
// entry, a dangling link too) nor is in taken; the result is added to taken.
QString ReserveUniqueName(const QString& fileName, QSet<QString>& taken);

// Copies source to target through a hidden work file in the target's folder, keeping the
// source's modification time. False with the reason in error.
bool CopyFileKeepingDate(const QString& source, const QString& target, QString& error);

// Writes bytes to target the same way (work file, then rename). False with the reason in error.
bool WriteFileAtomically(const QString& target, const QByteArray& bytes, QString& error);

// A work file name beside target, not yet taken.
QString WorkNameFor(const QString& target);
// Renames the finished work file over its final name; removes it when that fails.
bool FinishWorkFile(const QString& work, const QString& target, QString& error);

} // namespace exportfiles
