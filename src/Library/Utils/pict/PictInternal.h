#pragma once
// The parts of TPict that most records never fill, and helpers the TPict units share.
#include "Library/Utils/pict/Pict.h"

#include <cstring>

struct TPict::TExtra {
    QString TempCopyName;
    QString DestFilename;
    QString Locsub;
    QString MergeDescr;
    QString MergeDebug;
    QString OrigExt;
    QString FileType;
    TPict* MergeMatch = nullptr;
    TPict* MergeMatch2 = nullptr;
    qint32 BuildFailures = 0;
    TDateTime LastBuildAttempt = 0;
    std::unique_ptr<std::vector<TPict*>> Dups;
    std::array<qint32, 6> StreamSizes{};
};

struct TPict::TMetaLists {
    TPicMetaDataList Exif;
    TPicMetaDataList Iptc;
    TPicMetaDataList Xmp;
};

namespace PictDetail {

// The sequence a list entry holds in its object slot (the bits of a float).
inline float SeqOf(const TIdList& list, int index) {
    const qint32 bits = list.GetObjectValue(index);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline qint32 SeqBits(float seq) {
    qint32 bits;
    std::memcpy(&bits, &seq, sizeof bits);
    return bits;
}

// Many records share a few folders and watch-folder ids: hand out one shared copy of equal
// texts, so a large list keeps each once. Per thread, as workers build records of their own.
const QString& Shared(const QString& text);

// Replaces a memory stream's bytes (QBuffer refuses setData while it is open).
inline void SetBufferBytes(QBuffer& buffer, const QByteArray& bytes) {
    buffer.buffer() = bytes;
    buffer.seek(0);
}

// The keyword list of a keyword text. Many records carry the same keywords: equal texts give
// one shared list (copied when a record changes its own).
QStringList SharedKeywordList(const QString& text);

// A UTC date-time in local time by the zone's rules at that instant (daylight saving of that
// date, not of today); 0 stays 0.
TDateTime UtcToLocal(TDateTime utc);

// A number written into a stored text (album sequences, XML attributes): "." or ",", a
// leading separator allowed; 0 for anything else.
double ReadStoredFloat(QStringView text);

// Appends the GUIDs of a stored comma list (empty and malformed items add the null GUID).
void AppendStoredGuidList(TIdList& list, const QString& text);

} // namespace PictDetail
