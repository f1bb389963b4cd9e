#pragma once
// One-call wrappers of the attachment component for the three item kinds a show uses: a
// stream, a string list and a file. Each routine makes a component, uses it once and drops
// it. An empty executable name means the running program's own file.
#include <QIODevice>
#include <QString>
#include <QStringList>

void AttachStreamToExe(const QString& exe, const QString& name, QIODevice& stream);
void AttachStringsToExe(const QString& exe, const QString& name, const QStringList& strings);
void AttachFileToExe(const QString& exe, const QString& name, const QString& fileName);
void ExtractStreamFromExe(const QString& exe, const QString& name, QIODevice& stream);
void ExtractStringsFromExe(const QString& exe, const QString& name, QStringList& strings);
void ExtractFileFromExe(const QString& exe, const QString& name, const QString& fileName);

// The text a string list is stored as: every line, the last one too, ended by CR LF.
QByteArray StringListText(const QStringList& strings);
QStringList StringListFromText(const QByteArray& text);
