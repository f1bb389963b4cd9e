#pragma once
// Inner state of our imaging library: image sessions, EXIF and IPTC blocks, the handle
// tables that map the 32-bit handles of the entries to them, and the shared helpers of the
// entry implementations. Each entry catches every error and keeps its text as the last
// error of the session (or of the calling thread), then answers 0.
#include "platform/imaging/PipEntries.h"

#include <QImage>
#include <QString>

#include <exiv2/exiv2.hpp>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pip {

// An error raised inside the library; its text becomes the last error message.
class PipError : public std::runtime_error {
public:
    explicit PipError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// One EXIF block: the tags, and whether GPS tags survive a save or merge.
struct ExifBlock {
    Exiv2::ExifData data;
    bool gpsSaveEnabled = true;
    bool bigEndian = false;
};

// One IPTC block. By-lines and keywords are kept apart as lists so that an entry cleared to
// an empty text keeps its index until the block is written, where it is dropped.
struct IptcBlock {
    Exiv2::IptcData data;
    std::vector<std::string> byLines;
    std::vector<std::string> keywords;
};

// The pixels of a session with the depth the image is reported with.
struct ImageState {
    QImage image; // Format_RGB32, Format_ARGB32 or Format_Indexed8
    int bitsPerPixel = 0;
};

struct AnimatedGif;
struct DrawState;

struct Session {
    ImageState state;
    int origWidth = 0;
    int origHeight = 0;
    int format = pipFmtJpeg;
    int pageCount = 0;
    QString fileName;
    QString comment;

    // Metadata carried by the image and written again when it is saved. The blocks are
    // shared with the handles handed out for them, so edits through a handle are saved.
    std::shared_ptr<ExifBlock> exif;
    std::shared_ptr<IptcBlock> iptc;
    std::string xmpPacket;
    bool orientationApplied = false;

    // Settings of loads and saves.
    // A thumbnail load also takes the zlib CRC of the file's first fileCrcLength bytes (0: none)
    // from the bytes it maps, so that a caller needing both reads the file once.
    int64_t fileCrcLength = 0;
    bool fileCrcValid = false;
    uint32_t fileCrc = 0;

    bool autoRotate = false;
    bool autoDetectFormat = true;
    bool canonUseJpeg = false;
    int rawHalfSize = -1;
    int rawParamB = -1;
    int jpegQuality = 80;
    double jpeg2000Rate = 0.1;
    bool jpegBestAccuracy = true;
    bool jpegStrict = false;
    QRgb backgroundColor = qRgb(0, 0, 0);
    bool transparentEnabled = false;
    QRgb transparentColor = qRgb(0, 0, 0);

    // The rectangle of the next crop, and the selection of the next operation.
    QRect opRect;
    bool inverseSelect = false;

    bool autoUndo = false;
    std::vector<ImageState> undoStack;
    std::vector<ImageState> redoStack;

    std::shared_ptr<AnimatedGif> gif;
    int gifDelay = 0;
    std::unique_ptr<QPainter> painter;
    // What the session's drawing showed last, its caches and a transition being played; kept
    // across loads, since a transition starts from the picture shown before.
    std::shared_ptr<DrawState> drawState;
    QString lastError;
    std::vector<uint8_t> bitmapInfo;

    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Copies the image, metadata and settings of another session (stacks and painter excluded).
    void CopyFrom(const Session& other);
    // Forgets the image and its metadata before a new one is loaded.
    void ResetImage();
    bool HasImage() const { return !state.image.isNull(); }
};

// Handle tables shared by all threads; each object is used by one thread at a time.
template <class T> class HandleTable {
public:
    PipInt Add(std::shared_ptr<T> item) {
        std::lock_guard lock(FMutex);
        const PipInt id = FNext++;
        FItems.emplace(id, std::move(item));
        return id;
    }
    std::shared_ptr<T> Find(PipInt id) const {
        std::lock_guard lock(FMutex);
        auto it = FItems.find(id);
        return it == FItems.end() ? nullptr : it->second;
    }
    bool Remove(PipInt id) {
        std::lock_guard lock(FMutex);
        return FItems.erase(id) > 0;
    }

private:
    mutable std::mutex FMutex;
    std::unordered_map<PipInt, std::shared_ptr<T>> FItems;
    PipInt FNext = 1;
};

HandleTable<Session>& Sessions();
HandleTable<ExifBlock>& ExifBlocks();
HandleTable<IptcBlock>& IptcBlocks();

// Library start: libvips, Exiv2's XMP parser and quiet logging, once per process.
void EnsureStarted();

// The session of a handle; raises for an unknown handle.
Session& SessionOf(PipInt handle);
ExifBlock& ExifOf(PipInt handle);
IptcBlock& IptcOf(PipInt handle);

// Runs an entry body: any error becomes the last error of the session (or thread) and 0.
template <class F> PipInt Guard(PipInt session, F&& body);
void SetLastError(PipInt session, const QString& text);
QString ThreadLastError();

// Text helpers across the boundary.
QString FromWide(const PipWChar* text);
PipWChar* ToWide(const QString& text);
void PutWide(PipWChar** out, const QString& text);
QString FromPath(const char* file);
// Exiv2 keeps 8-bit texts: UTF-8 when valid, else Latin-1.
QString FromExifText(const std::string& bytes);

// Replaces the file at path by data through the one safe replacement (a temporary file in the
// same folder, synced and renamed over it), so a failure never leaves a half-written picture.
void ReplaceFileContents(const QString& path, std::string_view data);

template <class F> PipInt Guard(PipInt session, F&& body) {
    try {
        EnsureStarted();
        return static_cast<PipInt>(body());
    } catch (const Exiv2::AnyError& e) {
        SetLastError(session, QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        SetLastError(session, QString::fromUtf8(e.what()));
    } catch (...) {
        SetLastError(session, QStringLiteral("Unknown error"));
    }
    return 0;
}

} // namespace pip
