/*
 * Stores each item in a session of its own, whose name is the item's kind, a colon and the
 * caller's name. The prefix keeps the kinds apart, so a stream and a string list may share a name,
 * and an item must be read back by the routine of its own kind. String lists pass through a memory
 * buffer as text.
 */
#include "export/slideshow/SfxAttTools.h"

#include "export/slideshow/SfxExeAttachment.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace {

// Attach first removes a session of the same name, so attaching again replaces the item.
void AttachOne(const QString& exe, const QString& session, const TSfxItem& item) {
    TSfxExeAttachment sfx;
    sfx.SetExeFile(exe);
    sfx.Items = {item};
    sfx.Attach(session);
}

void ExtractInto(const QString& exe, const QString& session, QIODevice& target) {
    TSfxExeAttachment sfx;
    sfx.SetExeFile(exe);
    sfx.Stream = &target;
    sfx.Extract(session);
}

} // namespace

QByteArray StringListText(const QStringList& strings) {
    QByteArray text;
    for (const QString& line : strings) {
        text += line.toUtf8() + "\r\n";
    }
    return text;
}

// Splitting "a\r\nb\r\n" gives "a\r", "b\r" and an empty piece, which is dropped before the CRs
// are cut. A string that itself holds a line feed comes back as two.
QStringList StringListFromText(const QByteArray& text) {
    QStringList lines = QString::fromUtf8(text).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    for (QString& line : lines) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }
    return lines;
}

void AttachStreamToExe(const QString& exe, const QString& name, QIODevice& stream) {
    AttachOne(exe, "Stream:" + name, {name, &stream});
}

void AttachStringsToExe(const QString& exe, const QString& name, const QStringList& strings) {
    QByteArray text = StringListText(strings);
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    AttachOne(exe, "Strings:" + name, {name, &buffer});
}

// Without a stream, Attach opens the path itself and stores the bare file name and modification
// time.
void AttachFileToExe(const QString& exe, const QString& name, const QString& fileName) {
    AttachOne(exe, "File:" + name, {fileName, nullptr});
}

void ExtractStreamFromExe(const QString& exe, const QString& name, QIODevice& stream) {
    ExtractInto(exe, "Stream:" + name, stream);
    stream.seek(0);
}

void ExtractStringsFromExe(const QString& exe, const QString& name, QStringList& strings) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ExtractInto(exe, "Strings:" + name, buffer);
    // Reached only if extraction succeeded, so a throw leaves the caller's list unchanged.
    strings = StringListFromText(buffer.data());
}

void ExtractFileFromExe(const QString& exe, const QString& name, const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw ESfxExtractError("Extract error on " + fileName);
    }
    try {
        ExtractInto(exe, "File:" + name, file);
    } catch (...) {
        file.close();
        // The file was created before the session was looked up, so a missing session would leave
        // an empty one behind.
        if (QFileInfo(fileName).size() == 0) {
            QFile::remove(fileName);
        }
        throw;
    }
    file.close();
    if (QFileInfo(fileName).size() == 0) {
        QFile::remove(fileName);
    }
}
