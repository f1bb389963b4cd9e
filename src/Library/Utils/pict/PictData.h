#pragma once
// TPictData: the fixed-width fields of a picture record as one packed 125-byte block. The
// legacy index files store it byte for byte (the "P1" property of a picture object), so its
// layout is part of the file format: little-endian, no padding, dates as 8-byte day numbers.
// Records copy it whole; fields are read and written in place (never bind a reference to one:
// they are unaligned).
#include "Library/Utils/core/lists/LibGuid.h"

#include <bit>
#include <cstddef>

#pragma pack(push, 1)
struct TPictData {
    TGUID picture_id;
    qint64 filesize;
    // >0 offset of the thumbnail in the legacy cache file; 0 none; -1 waiting to be built;
    // -2 held in memory only.
    qint64 thumbpos;
    quint8 deleted;
    double filedate; // UTC
    qint32 height;
    qint32 width;
    quint8 bits_per_pixel;
    quint8 merge;
    quint8 published;
    quint8 reserved[4];
    qint32 parsedcrc;
    qint32 scrc;
    quint8 shrunk;
    double pict_date; // local
    quint8 date_accuracy;
    double mod_dt;         // UTC
    double file_create_dt; // UTC
    quint8 pic_format;
    double parsed_dt;
    qint32 web_compression;
    qint32 wheight;
    qint32 wwidth;
    quint8 web_reduce;
    float video_frame;
    // bit 0 new flag, bits 1-3 rating, bits 4-7 EXIF orientation.
    quint8 pflags;
    double lastv;
};
#pragma pack(pop)

static_assert(std::endian::native == std::endian::little, "TPictData is stored in memory order");
static_assert(sizeof(TPictData) == 125);
static_assert(offsetof(TPictData, picture_id) == 0);
static_assert(offsetof(TPictData, filesize) == 16);
static_assert(offsetof(TPictData, thumbpos) == 24);
static_assert(offsetof(TPictData, deleted) == 32);
static_assert(offsetof(TPictData, filedate) == 33);
static_assert(offsetof(TPictData, height) == 41);
static_assert(offsetof(TPictData, width) == 45);
static_assert(offsetof(TPictData, bits_per_pixel) == 49);
static_assert(offsetof(TPictData, merge) == 50);
static_assert(offsetof(TPictData, published) == 51);
static_assert(offsetof(TPictData, reserved) == 52);
static_assert(offsetof(TPictData, parsedcrc) == 56);
static_assert(offsetof(TPictData, scrc) == 60);
static_assert(offsetof(TPictData, shrunk) == 64);
static_assert(offsetof(TPictData, pict_date) == 65);
static_assert(offsetof(TPictData, date_accuracy) == 73);
static_assert(offsetof(TPictData, mod_dt) == 74);
static_assert(offsetof(TPictData, file_create_dt) == 82);
static_assert(offsetof(TPictData, pic_format) == 90);
static_assert(offsetof(TPictData, parsed_dt) == 91);
static_assert(offsetof(TPictData, web_compression) == 99);
static_assert(offsetof(TPictData, wheight) == 103);
static_assert(offsetof(TPictData, wwidth) == 107);
static_assert(offsetof(TPictData, web_reduce) == 111);
static_assert(offsetof(TPictData, video_frame) == 112);
static_assert(offsetof(TPictData, pflags) == 116);
static_assert(offsetof(TPictData, lastv) == 117);
