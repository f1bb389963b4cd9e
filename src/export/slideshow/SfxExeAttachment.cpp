#include "export/slideshow/SfxExeAttachment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace sfxformat;

namespace {

// Fixed text behind the trailer's first magic; no reader looks at it.
constexpr char Banner[] = "Ambrelis self-running show: session trailer, do not edit.";
static_assert(sizeof(Banner) == 58, "the banner fills 58 bytes with its zero byte");
// The key field's length byte is stored masked, the key's bytes scrambled with the same value.
constexpr uint8_t KeyMask = 0x5A;
// Deflate never shrinks input below about 1/1032 of its size; a header claiming more output
// than that from its stored bytes is damaged, and trusting it would let memory grow unchecked.
constexpr qint64 MaxInflateRatio = 1032;
// Blocks in which a removed session's later bytes are moved down.
constexpr qint64 MoveBlock = 6553;
// Thrown from a progress handler's Abort to unwind Attach; never leaves the component.
struct AbortAttach {};

void Put32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = char((v >> (8 * i)) & 0xFF);
    }
}

uint32_t Get32(const char* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | uint8_t(p[i]);
    }
    return v;
}

// UTF-8 cut to at most max bytes, never inside a character.
QByteArray CutUtf8(const QString& text, int max) {
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= max) {
        return bytes;
    }
    int cut = max;
    while (cut > 0 && (uint8_t(bytes[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return bytes.left(cut);
}

void PutShortString(char* field, const QString& text, int max) {
    const QByteArray bytes = CutUtf8(text, max);
    field[0] = char(bytes.size());
    std::memcpy(field + 1, bytes.constData(), size_t(bytes.size()));
}

QString GetShortString(const char* field, int max) {
    const int length = std::min<int>(uint8_t(field[0]), max);
    return QString::fromUtf8(field + 1, length);
}

// Session names match without regard to the case of A to Z only.
QByteArray AsciiLower(const QString& text) {
    QByteArray bytes = text.toUtf8();
    for (char& c : bytes) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return bytes;
}

bool SessionNamesEqual(const QString& a, const QString& b) {
    return AsciiLower(a) == AsciiLower(b);
}

void CheckSessionName(const QString& name) {
    if (name.toUtf8().size() > 63) {
        throw ESfxSessionNameTooLong("Session name too long");
    }
}

bool HasValidFrame(const char* data, int checksumAt) {
    return Get32(data) == Magic1 && Get32(data + checksumAt + 4) == Magic2 &&
           Get32(data + checksumAt) == CalcHeaderChecksum(data, checksumAt);
}

int ZlibLevel(TSfxCompressionLevel level) {
    switch (level) {
    case clNone:
        return 0;
    case clFastest:
        return 1;
    case clMax:
        return 9;
    default:
        return Z_DEFAULT_COMPRESSION;
    }
}

int Percent(qint64 done, qint64 total) {
    return int(std::min<qint64>(100, done * 100 / total));
}

// FILETIME counts 100 ns ticks from 1601-01-01 UTC; the file's modification time stands for it.
constexpr qint64 FileTimeEpochOffsetMs = 11644473600000LL;
uint64_t ToFileTime(const QDateTime& time) {
    return time.isValid() ? uint64_t(time.toMSecsSinceEpoch() + FileTimeEpochOffsetMs) * 10000 : 0;
}
QDateTime FromFileTime(uint64_t fileTime) {
    return QDateTime::fromMSecsSinceEpoch(qint64(fileTime / 10000) - FileTimeEpochOffsetMs, Qt::UTC);
}

// The stored header fields of one item.
struct ItemHeader {
    QString Name;
    TSfxItemInfo Info;
    uint32_t Level = 0;
};

QByteArray BuildHeader(const QString& name, const TSfxItemInfo& info) {
    QByteArray h(HeaderSize, '\0');
    char* p = h.data();
    Put32(p, Magic1);
    PutShortString(p + 4, name, 255);
    // The folder field stays empty: a show carries no folder of the machine that made it.
    Put32(p + 516, info.Size);
    Put32(p + 520, info.StoredSize);
    Put32(p + 524, uint32_t(info.LastWriteTime & 0xFFFFFFFFu));
    Put32(p + 528, uint32_t(info.LastWriteTime >> 32));
    Put32(p + 532, info.CompressionLevel);
    Put32(p + 536, CalcHeaderChecksum(p, 536));
    Put32(p + 540, Magic2);
    return h;
}

bool ParseHeader(const QByteArray& h, ItemHeader& out) {
    if (h.size() != HeaderSize || !HasValidFrame(h.constData(), 536)) {
        return false;
    }
    const char* p = h.constData();
    out.Name = GetShortString(p + 4, 255);
    out.Info.Size = Get32(p + 516);
    out.Info.StoredSize = Get32(p + 520);
    out.Info.LastWriteTime = uint64_t(Get32(p + 524)) | (uint64_t(Get32(p + 528)) << 32);
    out.Level = Get32(p + 532);
    out.Info.CompressionLevel = TSfxCompressionLevel(std::min<uint32_t>(out.Level, 3));
    return true;
}

void WriteAll(QIODevice& device, const char* data, qint64 size, const QString& what) {
    if (device.write(data, size) != size) {
        throw ESfxItemAttachError("Copy error on " + what);
    }
}

// Deflates size bytes of source into target as one zlib stream; returns false on Abort.
bool CompressItem(QIODevice& source, QFile& target, qint64 size, int level, const QString& name,
                  const std::function<bool(qint64)>& progress) {
    z_stream z{};
    if (deflateInit(&z, level) != Z_OK) {
        throw ESfxItemAttachError("Copy error on " + name);
    }
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, deflateEnd);
    QByteArray in(int(BlockSize), '\0');
    QByteArray out(int(BlockSize) + 1024, '\0');
    qint64 done = 0;
    bool finished = false;
    while (!finished) {
        const qint64 want = std::min(BlockSize, size - done);
        const qint64 got = want > 0 ? source.read(in.data(), want) : 0;
        if (got != want) {
            throw ESfxItemAttachError("Copy error on " + name);
        }
        done += got;
        const bool last = done >= size;
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = uInt(got);
        int rc = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR) {
                throw ESfxItemAttachError("Copy error on " + name);
            }
            WriteAll(target, out.constData(), out.size() - z.avail_out, name);
        } while (z.avail_out == 0 || (last && rc != Z_STREAM_END));
        finished = last;
        if (!progress(done)) {
            return false;
        }
    }
    return true;
}

} // namespace

uint32_t sfxformat::CalcHeaderChecksum(const char* data, int length) {
    uint32_t sum = 0;
    for (int i = 0; i < length; ++i) {
        sum = sum * 3 + uint8_t(data[i]);
    }
    return sum;
}

// ---- trailer reading ----

bool TSfxTrailerReader::ParseAt(const char* data, qint64 position, TSfxTrailer& out) const {
    if (!HasValidFrame(data, 270)) {
        return false;
    }
    const uint32_t start = Get32(data + 62);
    const uint32_t length = Get32(data + 66);
    // A trailer must point back at its own session; anything else is a damaged or forged one.
    if (qint64(start) + qint64(length) != position) {
        return false;
    }
    out.Position = position;
    out.Start = start;
    out.Length = length;
    out.ItemCount = Get32(data + 70);
    out.TotalSize = Get32(data + 78);
    out.SessionName = GetShortString(data + 146, 63);
    return true;
}

TSfxTrailer TSfxTrailerReader::FindBackward(qint64 endPos, bool stepping) {
    TSfxTrailer found;
    endPos = std::min(endPos, FFile.size());
    if (endPos < TrailerSize) {
        return found;
    }
    // The exact candidate first: walking from one session to the one before never needs more.
    char one[TrailerSize];
    if (FFile.seek(endPos - TrailerSize) && FFile.read(one, TrailerSize) == TrailerSize &&
        ParseAt(one, endPos - TrailerSize, found)) {
        return found;
    }
    if (!stepping || endPos <= SearchFloor) {
        return found;
    }
    // One byte at a time down to the floor, read in windows so a long tail costs few reads.
    const qint64 lowestEnd = std::max<qint64>(SearchFloor, TrailerSize);
    constexpr qint64 Window = 1 << 20;
    qint64 high = endPos - 1;
    QByteArray buffer;
    while (high >= lowestEnd) {
        const qint64 low = std::max(lowestEnd, high - Window + 1);
        const qint64 from = low - TrailerSize;
        if (!FFile.seek(from)) {
            return found;
        }
        buffer = FFile.read(high - from);
        if (buffer.size() != high - from) {
            return found;
        }
        for (qint64 end = high; end >= low; --end) {
            const char* candidate = buffer.constData() + (end - TrailerSize - from);
            if (Get32(candidate) == Magic1 && ParseAt(candidate, end - TrailerSize, found)) {
                return found;
            }
        }
        high = low - 1;
    }
    return found;
}

TSfxTrailer TSfxTrailerReader::FindSession(const QString& name, bool stepping) {
    qint64 pos = FFile.size();
    for (;;) {
        const TSfxTrailer t = FindBackward(pos, stepping);
        if (t.Position < 0 || SessionNamesEqual(t.SessionName, name)) {
            return t;
        }
        pos = t.Start; // strictly below the trailer just read, so the walk always ends
    }
}

// ---- the component ----

TSfxExeAttachment::TSfxExeAttachment() = default;

void TSfxExeAttachment::SetExeFile(const QString& fileName) {
    FExeFile = fileName;
    FUseCurrentExe = fileName.isEmpty();
}

void TSfxExeAttachment::SetUseCurrentExeOnExtract(bool on) {
    FUseCurrentExe = on;
    if (on) {
        FExeFile.clear();
    }
}

void TSfxExeAttachment::SetCreator(const QString& text) {
    if (text.toUtf8().size() >= 64) {
        throw ESfxCreatorNameTooLong("Creator name too long");
    }
    FCreator = text;
}

void TSfxExeAttachment::SetKey(const QString& text) {
    if (text.toUtf8().size() > 23) {
        throw ESfxKeyTooLong("Key too long");
    }
    FKey = text;
}

void TSfxExeAttachment::SetUser(const QString& text) {
    if (text.toUtf8().size() > 35) {
        throw ESfxUserNameTooLong("User name too long");
    }
    FUser = text;
}

QString TSfxExeAttachment::SourceFile() const {
    return FUseCurrentExe ? QStringLiteral("/proc/self/exe") : FExeFile;
}

QString TSfxExeAttachment::SourceFileDisplayName() const {
    if (!FUseCurrentExe) {
        return FExeFile;
    }
    const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return target.isEmpty() ? QStringLiteral("/proc/self/exe") : target;
}

bool TSfxExeAttachment::DoProgress(bool starting) {
    bool abort = false;
    if (OnProgress) {
        const int percent = FTotalSize <= 0 ? (starting ? 0 : 100) : Percent(FBytesDone, FTotalSize);
        OnProgress(FCurrentName, percent, abort);
    }
    return abort;
}

bool TSfxExeAttachment::DoProgressItem() {
    bool abort = false;
    if (OnProgressItem) {
        OnProgressItem(FCurrentName, FItemSize <= 0 ? 100 : Percent(FItemDone, FItemSize), abort);
    }
    return abort;
}

void TSfxExeAttachment::Attach(const QString& sessionName) {
    RemoveSession(sessionName);
    CheckSessionName(sessionName);
    QString target = FExeFile;
    if (!OutFile.isEmpty()) {
        QFile::remove(OutFile);
        if (!QFile::copy(FExeFile, OutFile)) {
            throw ESfxErrorCopying("Error copying from " + FExeFile.toUpper() + " to " + OutFile.toUpper());
        }
        target = OutFile;
    }
    QFile file(target);
    if (!file.open(QIODevice::ReadWrite)) {
        throw ESfxFileOpenError("Cannot open file " + target);
    }
    const QDateTime lastWrite = QFileInfo(target).lastModified();
    const qint64 start = file.size();

    // Sizing pass: every item must be readable before anything is written.
    FTotalSize = 0;
    for (const TSfxItem& item : Items) {
        qint64 size = 0;
        if (Stream || item.Object) {
            size = (Stream ? Stream : item.Object)->size();
        } else {
            QFile source(item.Name);
            if (!source.open(QIODevice::ReadOnly)) {
                throw ESfxFileOpenError("Cannot open file " + item.Name);
            }
            size = source.size();
        }
        if (size > INT32_MAX || FTotalSize + size > INT32_MAX) {
            throw ESfxTotalSizeTooBig("Total size too big");
        }
        FTotalSize += size;
    }
    FBytesDone = 0;
    FCurrentName = Items.empty() ? QString() : Items.front().Name;
    if (DoProgress(true)) {
        return;
    }

    QByteArray trailer(TrailerSize, '\0');
    uint32_t count = 0;
    bool wroteHeader = false;
    const auto rollBack = [&] {
        file.resize(start);
        file.close();
        if (lastWrite.isValid()) {
            QFile touched(target);
            if (touched.open(QIODevice::ReadWrite)) {
                touched.setFileTime(lastWrite, QFileDevice::FileModificationTime);
            }
        }
    };
    try {
        for (const TSfxItem& item : Items) {
            bool ignore = false;
            if (BeforeAttachItem) {
                BeforeAttachItem(item.Name, ignore);
            }
            if (ignore) {
                continue;
            }
            FCurrentName = item.Name;
            QFile fileSource;
            QIODevice* source = Stream ? Stream : item.Object;
            if (!source) {
                fileSource.setFileName(item.Name);
                source = fileSource.open(QIODevice::ReadOnly) ? &fileSource : nullptr;
            }
            qint64 size = 0;
            if (source && source->seek(0)) {
                size = source->size();
                FItemSize = size;
                FItemDone = 0;
                if (DoProgressItem()) {
                    throw AbortAttach{};
                }
                if (!wroteHeader) {
                    char* t = trailer.data();
                    Put32(t, Magic1);
                    std::memcpy(t + 4, Banner, sizeof(Banner));
                    Put32(t + 74, 0);
                    for (const char c : FKey.toUtf8()) {
                        Put32(t + 74, Get32(t + 74) + uint8_t(c));
                    }
                    PutShortString(t + 82, FCreator, 63);
                    PutShortString(t + 210, FUser, 35);
                    QByteArray key = CutUtf8(FKey, 23);
                    t[246] = char(uint8_t(key.size()) ^ KeyMask);
                    for (int i = 0; i < key.size(); ++i) {
                        t[247 + i] = char(uint8_t(key[i]) ^ KeyMask);
                    }
                    Put32(t + 274, Magic2);
                }
                TSfxItemInfo info;
                info.Size = uint32_t(size);
                info.StoredSize = uint32_t(size);
                info.CompressionLevel = size < SmallItem ? clNone : CompressionLevel;
                QString name = item.Name;
                if (source == &fileSource) {
                    const QFileInfo fi(item.Name);
                    name = fi.fileName();
                    info.LastWriteTime = ToFileTime(fi.lastModified());
                    if (info.LastWriteTime == 0) {
                        throw ESfxGetFileTime("GetFileTime error on " + item.Name);
                    }
                }
                const qint64 headerPos = file.size();
                file.seek(headerPos);
                const QByteArray header = BuildHeader(name, info);
                WriteAll(file, header.constData(), header.size(), item.Name);
                wroteHeader = true;
                const bool completed = CompressItem(*source, file, size, ZlibLevel(info.CompressionLevel),
                                                    item.Name, [&](qint64 done) {
                                                        FItemDone = done;
                                                        return !DoProgressItem();
                                                    });
                if (!completed) {
                    throw AbortAttach{};
                }
                const qint64 end = file.pos();
                info.StoredSize = uint32_t(end - headerPos - HeaderSize);
                const QByteArray final = BuildHeader(name, info);
                file.seek(headerPos);
                WriteAll(file, final.constData(), final.size(), item.Name);
                file.seek(end);
                ++count;
                if (AfterAttachItem) {
                    AfterAttachItem(item.Name);
                }
            }
            FBytesDone += size;
            if (DoProgress(false)) {
                throw AbortAttach{};
            }
        }
        const qint64 trailerPos = file.size();
        char* t = trailer.data();
        Put32(t + 62, uint32_t(start));
        Put32(t + 66, uint32_t(trailerPos - start));
        Put32(t + 70, count);
        Put32(t + 78, uint32_t(FTotalSize));
        PutShortString(t + 146, sessionName, 63);
        Put32(t + 270, CalcHeaderChecksum(t, 270));
        file.seek(trailerPos);
        WriteAll(file, t, TrailerSize, sessionName);
        if (!file.flush()) {
            throw ESfxItemAttachError("Copy error on " + sessionName);
        }
    } catch (const AbortAttach&) {
        // An Abort from a progress handler: the target goes back to how it was, quietly.
        rollBack();
    } catch (...) {
        rollBack();
        throw;
    }
}

void TSfxExeAttachment::RemoveSession(const QString& sessionName) {
    CheckSessionName(sessionName);
    const QString name = SourceFile();
    QFile file(name);
    if (!file.open(QIODevice::ReadWrite)) {
        return; // nothing there to remove from; Attach reports the file itself
    }
    TSfxTrailerReader reader(file);
    std::vector<qint64> later;
    qint64 pos = file.size();
    TSfxTrailer t;
    for (;;) {
        t = reader.FindBackward(pos, false);
        if (t.Position < 0) {
            return;
        }
        if (SessionNamesEqual(t.SessionName, sessionName)) {
            break;
        }
        later.push_back(t.Position);
        pos = t.Start;
    }
    const qint64 removed = qint64(t.Length) + TrailerSize;
    for (const qint64 p : later) {
        char buffer[TrailerSize];
        if (!file.seek(p) || file.read(buffer, TrailerSize) != TrailerSize || !HasValidFrame(buffer, 270)) {
            throw ESfxSessionNotFound("Session not found on extract from " + SourceFileDisplayName());
        }
        Put32(buffer + 62, uint32_t(Get32(buffer + 62) - removed));
        Put32(buffer + 270, CalcHeaderChecksum(buffer, 270));
        file.seek(p);
        file.write(buffer, TrailerSize);
    }
    const qint64 size = file.size();
    QByteArray block(int(MoveBlock), '\0');
    for (qint64 from = t.Position + TrailerSize; from < size; from += MoveBlock) {
        const qint64 n = std::min(MoveBlock, size - from);
        file.seek(from);
        file.read(block.data(), n);
        file.seek(from - removed);
        file.write(block.constData(), n);
    }
    file.resize(size - removed);
}

void TSfxExeAttachment::Extract(const QString& sessionName) {
    CheckSessionName(sessionName);
    QFile file(SourceFile());
    const auto notFound = [&] {
        return ESfxSessionNotFound("Session not found on extract from " + SourceFileDisplayName());
    };
    if (!file.open(QIODevice::ReadOnly)) {
        throw notFound();
    }
    TSfxTrailerReader reader(file);
    const TSfxTrailer t = reader.FindSession(sessionName, AdvancedSessionSearch);
    if (t.Position < 0) {
        throw notFound();
    }
    ExtractSession(file, t);
}

void TSfxExeAttachment::ExtractSession(QIODevice& file, const TSfxTrailer& t) {
    const QString fileName = SourceFileDisplayName();
    FTotalSize = t.TotalSize;
    FBytesDone = 0;
    FCurrentName.clear();
    if (DoProgress(true)) {
        return;
    }
    qint64 pos = t.Start;
    for (uint32_t i = 0; i < t.ItemCount; ++i) {
        ItemHeader h;
        if (pos + HeaderSize > t.Position || !file.seek(pos) || !ParseHeader(file.read(HeaderSize), h)) {
            throw ESfxItemPrefixFormat("File prefix format error on extract from " + fileName);
        }
        if (h.Level > 3) {
            throw ESfxUnsupportedCompression("Unsupported compression error on extract from " + fileName);
        }
        const qint64 dataStart = pos + HeaderSize;
        if (qint64(h.Info.StoredSize) > t.Position - dataStart ||
            qint64(h.Info.Size) > (qint64(h.Info.StoredSize) + 1) * MaxInflateRatio) {
            throw ESfxItemPrefixFormat("File prefix format error on extract from " + fileName);
        }
        FCurrentName = h.Name;
        QString name = h.Name;
        // Files go only below a folder the caller names, never to one stored in the show.
        QString directory = ExtractPath;
        bool ignore = false;
        if (BeforeExtractItem) {
            BeforeExtractItem(name, h.Info, directory, ignore);
        }
        if (!directory.isEmpty() && !directory.endsWith('/')) {
            directory += '/';
        }
        pos = dataStart + h.Info.StoredSize;
        if (ignore) {
            continue;
        }
        QFile created;
        QIODevice* target = Stream;
        if (!target) {
            name = QFileInfo(QString(name).replace('\\', '/')).fileName();
            if (directory.isEmpty() || name.isEmpty() || name == "." || name == "..") {
                throw ESfxExtractError("Extract error on " + directory + name);
            }
            created.setFileName(directory + name);
            if (!created.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                throw ESfxExtractError("Extract error on " + directory + name);
            }
            target = &created;
        }
        bool aborted = false;
        try {
            FItemSize = h.Info.Size;
            FItemDone = 0;
            aborted = DoProgressItem();
            if (!aborted) {
                file.seek(dataStart);
                z_stream z{};
                if (inflateInit(&z) != Z_OK) {
                    throw ESfxExtractError("Extract error on " + directory + name);
                }
                std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
                QByteArray in(int(BlockSize), '\0');
                QByteArray out(int(BlockSize), '\0');
                qint64 remainingIn = h.Info.StoredSize;
                while (FItemDone < FItemSize && !aborted) {
                    if (z.avail_in == 0 && remainingIn > 0) {
                        const qint64 n = std::min(BlockSize, remainingIn);
                        if (file.read(in.data(), n) != n) {
                            throw ESfxExtractError("Extract error on " + directory + name);
                        }
                        remainingIn -= n;
                        z.next_in = reinterpret_cast<Bytef*>(in.data());
                        z.avail_in = uInt(n);
                    }
                    const qint64 want = std::min(BlockSize, FItemSize - FItemDone);
                    z.next_out = reinterpret_cast<Bytef*>(out.data());
                    z.avail_out = uInt(want);
                    const int rc = inflate(&z, Z_NO_FLUSH);
                    const qint64 produced = want - z.avail_out;
                    // Each round consumes input or yields output; one that does neither has
                    // run out of stored bytes before the item's size was reached.
                    const bool stuck = produced == 0 && z.avail_in == 0 && remainingIn == 0;
                    if ((rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) || stuck ||
                        (rc == Z_STREAM_END && FItemDone + produced < FItemSize)) {
                        throw ESfxExtractError("Extract error on " + directory + name);
                    }
                    if (target->write(out.constData(), produced) != produced) {
                        throw ESfxExtractError("Extract error on " + directory + name);
                    }
                    FItemDone += produced;
                    if (produced > 0) {
                        aborted = DoProgressItem();
                    }
                }
            }
        } catch (...) {
            if (created.isOpen()) {
                created.remove();
            }
            if (AfterExtractItem) {
                AfterExtractItem(name, h.Info, directory);
            }
            throw;
        }
        if (aborted) {
            if (created.isOpen()) {
                created.remove();
            }
            if (AfterExtractItem) {
                AfterExtractItem(name, h.Info, directory);
            }
            return;
        }
        if (target == Stream) {
            Stream->seek(0);
        } else {
            created.flush(); // before the time is set, or the last write would move it again
            if (h.Info.LastWriteTime != 0) {
                created.setFileTime(FromFileTime(h.Info.LastWriteTime), QFileDevice::FileModificationTime);
            }
            created.close();
        }
        if (AfterExtractItem) {
            AfterExtractItem(name, h.Info, directory);
        }
        FBytesDone += h.Info.Size;
        if (DoProgress(false)) {
            return;
        }
    }
}

void TSfxSessionIndex::Open(const QString& fileName) {
    FFile.setFileName(fileName);
    FSessions.clear();
    if (!FFile.open(QIODevice::ReadOnly)) {
        return;
    }
    TSfxTrailerReader reader(FFile);
    // The same walk as a search by name, done once: the newest session of a name is the one kept.
    for (qint64 pos = FFile.size();;) {
        const TSfxTrailer t = reader.FindBackward(pos, true);
        if (t.Position < 0) {
            break;
        }
        FSessions.try_emplace(AsciiLower(t.SessionName), t);
        pos = t.Start;
    }
}

const TSfxTrailer* TSfxSessionIndex::Find(const QString& sessionName) const {
    const auto it = FSessions.find(AsciiLower(sessionName));
    return it == FSessions.end() ? nullptr : &it->second;
}
