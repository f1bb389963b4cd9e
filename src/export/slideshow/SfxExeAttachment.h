#pragma once
// Appends named sessions of items (streams, string lists, files) behind a program's own bytes,
// removes them, and extracts them again. A self-running slide show is the player program with
// its slides, music, settings and captions stored this way; the player reads them from itself.
// The byte layout is shared by the writer (main program) and the reader (player): every field
// width below is fixed.
#include <QDateTime>
#include <QFile>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

// The component's errors: plain messages without a routine prefix, one class per cause.
#define AM_SFX_ERROR(name)                                                                                   \
    class name : public std::runtime_error {                                                                 \
    public:                                                                                                  \
        explicit name(const QString& message) : std::runtime_error(message.toStdString()) {}                 \
    };
AM_SFX_ERROR(ESfxSessionNotFound)
AM_SFX_ERROR(ESfxGetFileTime)
AM_SFX_ERROR(ESfxCreatorNameTooLong)
AM_SFX_ERROR(ESfxKeyTooLong)
AM_SFX_ERROR(ESfxUserNameTooLong)
AM_SFX_ERROR(ESfxTotalSizeTooBig)
AM_SFX_ERROR(ESfxSessionNameTooLong)
AM_SFX_ERROR(ESfxErrorCopying)
AM_SFX_ERROR(ESfxItemAttachError)
AM_SFX_ERROR(ESfxFileOpenError)
AM_SFX_ERROR(ESfxItemPrefixFormat)
AM_SFX_ERROR(ESfxUnsupportedCompression)
AM_SFX_ERROR(ESfxExtractError)
#undef AM_SFX_ERROR

struct TSfxTrailer;

enum TSfxCompressionLevel : uint8_t { clNone = 0, clFastest = 1, clDefault = 2, clMax = 3 };

namespace sfxformat {
constexpr uint32_t Magic1 = 0x6A4A61A3;
constexpr uint32_t Magic2 = 0x8CF9BF0D;
constexpr int HeaderSize = 544;
constexpr int TrailerSize = 278;
// Items smaller than this are stored uncompressed: deflating them gains nothing.
constexpr int SmallItem = 109;
// The backward search for a trailer never steps below this offset (the player's own bytes).
constexpr qint64 SearchFloor = 2048;
constexpr qint64 BlockSize = 65536;

uint32_t CalcHeaderChecksum(const char* data, int length);
} // namespace sfxformat

struct TSfxItemInfo {
    uint32_t Size = 0;
    uint32_t StoredSize = 0;
    uint64_t LastWriteTime = 0; // FILETIME: 100 ns ticks since 1601-01-01 UTC
    TSfxCompressionLevel CompressionLevel = clNone;
};

// One line of Items: a file name, or an item name whose bytes come from Object.
struct TSfxItem {
    QString Name;
    QIODevice* Object = nullptr;
};

class TSfxExeAttachment {
public:
    TSfxExeAttachment();

    // Setting the executable also decides whether remove and extract act on the running
    // program's own file (empty name) or on this file.
    void SetExeFile(const QString& fileName);
    const QString& ExeFile() const { return FExeFile; }
    void SetUseCurrentExeOnExtract(bool on);
    bool UseCurrentExeOnExtract() const { return FUseCurrentExe; }
    void SetCreator(const QString& text);
    void SetKey(const QString& text);
    void SetUser(const QString& text);

    QString OutFile;
    QString ExtractPath;
    std::vector<TSfxItem> Items;
    TSfxCompressionLevel CompressionLevel = clDefault;
    bool AdvancedSessionSearch = true;
    // When set, Attach reads every item from it and Extract writes every item into it.
    QIODevice* Stream = nullptr;

    std::function<void(const QString& name, bool& ignore)> BeforeAttachItem;
    std::function<void(const QString& name)> AfterAttachItem;
    std::function<void(QString& name, const TSfxItemInfo& info, QString& directory, bool& ignore)>
        BeforeExtractItem;
    std::function<void(const QString& name, const TSfxItemInfo& info, const QString& directory)>
        AfterExtractItem;
    std::function<void(const QString& name, int percent, bool& abort)> OnProgress;
    std::function<void(const QString& name, int percent, bool& abort)> OnProgressItem;

    void Attach(const QString& sessionName);
    void RemoveSession(const QString& sessionName);
    void Extract(const QString& sessionName);

    // Extracts the items of a session already found in that open file.
    void ExtractSession(QIODevice& file, const TSfxTrailer& trailer);

    bool DoProgress(bool starting);
    bool DoProgressItem();

    // The file that remove and extract act on; the running program reads itself through
    // /proc/self/exe, which stays valid even when the file was renamed after start.
    QString SourceFile() const;
    // The name used in messages for that file.
    QString SourceFileDisplayName() const;

private:
    QString FExeFile;
    bool FUseCurrentExe = true;
    QString FCreator, FKey, FUser;

    qint64 FTotalSize = 0, FBytesDone = 0, FItemSize = 0, FItemDone = 0;
    QString FCurrentName;
};

// One valid session trailer found in a file.
struct TSfxTrailer {
    qint64 Position = -1; // file offset of the trailer
    uint32_t Start = 0, Length = 0, ItemCount = 0, TotalSize = 0;
    QString SessionName;
};

// Reads session trailers of an open file. Every offset is checked against the file's size, so
// a damaged or hostile tail ends in "not found", never in a read outside the file.
class TSfxTrailerReader {
public:
    explicit TSfxTrailerReader(QIODevice& file) : FFile(file) {}
    // The nearest valid trailer ending at or below endPos; with stepping, earlier end offsets
    // are tried one byte at a time down to the search floor. Position -1 when none.
    TSfxTrailer FindBackward(qint64 endPos, bool stepping);
    // The newest session of that name, searching from the end.
    TSfxTrailer FindSession(const QString& name, bool stepping);

private:
    bool ParseAt(const char* data, qint64 position, TSfxTrailer& out) const;
    QIODevice& FFile;
};

// Every session of a file, found by one backward walk: a player with many slides looks each
// one up here instead of walking back over all later sessions per slide.
class TSfxSessionIndex {
public:
    void Open(const QString& fileName);
    const TSfxTrailer* Find(const QString& sessionName) const;
    QFile& File() { return FFile; }
    size_t Count() const { return FSessions.size(); }

private:
    QFile FFile;
    std::map<QByteArray, TSfxTrailer> FSessions;
};
