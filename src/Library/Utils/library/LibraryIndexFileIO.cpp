// The bytes of legacy index files: bounded reading, the text encodings of XML indexes written
// on Windows, and replacing a file whole so that a crash or a full disk never leaves a device
// with a broken copy of its library.
#include "Library/Utils/library/LibraryContainer.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/streams/LibFileStream.h"
#include "Library/Utils/system/LibEncrypt.h"
#include "platform/files/SafeFileReplace.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

constexpr int kIndexOpenAttempts = 40;

// The encoding named by an XML declaration at the start of the bytes, lower case; empty when
// there is none.
QString DeclaredEncoding(const QByteArray& bytes) {
    if (!bytes.startsWith("<?xml")) {
        return QString();
    }
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0) {
        return QString();
    }
    static const QRegularExpression pattern(QStringLiteral("encoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(bytes.left(end)));
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

} // namespace

QByteArray TCvIndexFileBC::ReadIndexFileBytes(const QString& fileName) {
    TSafeFileStream file(fileName, fmOpenRead | fmShareDenyNone, kIndexOpenAttempts);
    const auto tooLarge = [&](qint64 size) {
        return ECvPlainError("The index file holds " + QString::number(size) + " bytes, more than the " +
                             QString::number(kMaxIndexFileSize) + " an index file may hold");
    };
    const qint64 size = file.size();
    if (size > kMaxIndexFileSize) {
        throw tooLarge(size);
    }
    // Asked for by the file's size, since a read reserves what it is asked for; a file that
    // another program is still writing is read on in steps, never beyond the cap.
    constexpr qint64 kGrowthStep = qint64(1) << 20;
    QByteArray bytes;
    bytes.reserve(qsizetype(size));
    for (;;) {
        const qint64 wanted = bytes.size() < size ? size - bytes.size() : kGrowthStep;
        const QByteArray chunk = file.read(std::min(wanted, kMaxIndexFileSize + 1 - bytes.size()));
        if (chunk.isEmpty()) {
            break;
        }
        bytes += chunk;
        if (bytes.size() > kMaxIndexFileSize) {
            throw tooLarge(bytes.size());
        }
    }
    if (file.error() != QFileDevice::NoError) {
        throw ECvPlainError("Cannot read " + fileName + ": " + file.errorString());
    }
    return bytes;
}

QString TCvIndexFileBC::IndexTextFromBytes(const QByteArray& bytes) {
    const QString declared = DeclaredEncoding(bytes);
    if (!declared.isEmpty() && declared != u"utf-8" && declared != u"utf8") {
        QStringDecoder decoder(declared.toLatin1().constData());
        if (decoder.isValid()) {
            return decoder.decode(bytes);
        }
    }
    // Undeclared (or falsely declared UTF-8) bytes that are not UTF-8 come from the Windows
    // writers, whose code page was 1252; reading them so keeps every character.
    return DecodeUnscrambledBytes(bytes);
}

bool TCvIndexFileBC::ReplaceFileWith(const QString& fileName, const QByteArray& bytes) {
    try {
        ReplaceFileSafely(fileName, bytes);
        return true;
    } catch (const SafeFileError&) {
        // The result tells the caller; the old index file is unchanged.
        return false;
    }
}
