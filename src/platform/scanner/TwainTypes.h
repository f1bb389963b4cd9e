#pragma once
// The triplet vocabulary a scanner object speaks to its source manager: data groups, data
// types, messages, return codes and capabilities keep their TWAIN numbers, so the scanner object
// reads as the protocol it drives. The structures carry what the protocol carries, in Qt types.
#include <QImage>
#include <QString>

#include <cstdint>

namespace twain {

inline constexpr uint32_t DG_CONTROL = 1;
inline constexpr uint32_t DG_IMAGE = 2;

inline constexpr uint16_t DAT_CAPABILITY = 1;
inline constexpr uint16_t DAT_EVENT = 2;
inline constexpr uint16_t DAT_IDENTITY = 3;
inline constexpr uint16_t DAT_PARENT = 4;
inline constexpr uint16_t DAT_PENDINGXFERS = 5;
inline constexpr uint16_t DAT_STATUS = 8;
inline constexpr uint16_t DAT_USERINTERFACE = 9;
inline constexpr uint16_t DAT_IMAGEINFO = 0x0101;
inline constexpr uint16_t DAT_IMAGENATIVEXFER = 0x0104;

inline constexpr uint16_t MSG_GET = 1;
inline constexpr uint16_t MSG_GETFIRST = 4;
inline constexpr uint16_t MSG_GETNEXT = 5;
inline constexpr uint16_t MSG_SET = 6;
inline constexpr uint16_t MSG_RESET = 7;
inline constexpr uint16_t MSG_XFERREADY = 0x0101;
inline constexpr uint16_t MSG_CLOSEDSREQ = 0x0102;
inline constexpr uint16_t MSG_OPENDSM = 0x0301;
inline constexpr uint16_t MSG_CLOSEDSM = 0x0302;
inline constexpr uint16_t MSG_OPENDS = 0x0401;
inline constexpr uint16_t MSG_CLOSEDS = 0x0402;
inline constexpr uint16_t MSG_DISABLEDS = 0x0501;
inline constexpr uint16_t MSG_ENABLEDS = 0x0502;
inline constexpr uint16_t MSG_PROCESSEVENT = 0x0601;
inline constexpr uint16_t MSG_ENDXFER = 0x0701;

inline constexpr uint16_t TWRC_SUCCESS = 0;
inline constexpr uint16_t TWRC_FAILURE = 1;
inline constexpr uint16_t TWRC_CHECKSTATUS = 2;
inline constexpr uint16_t TWRC_CANCEL = 3;
inline constexpr uint16_t TWRC_DSEVENT = 4;
inline constexpr uint16_t TWRC_NOTDSEVENT = 5;
inline constexpr uint16_t TWRC_XFERDONE = 6;
inline constexpr uint16_t TWRC_ENDOFLIST = 7;

inline constexpr uint16_t TWCC_SUCCESS = 0;
inline constexpr uint16_t TWCC_BUMMER = 1;
inline constexpr uint16_t TWCC_BADCAP = 6;
inline constexpr uint16_t TWCC_SEQERROR = 11;

inline constexpr uint16_t TWON_ONEVALUE = 5;
inline constexpr uint16_t TWTY_UINT16 = 4;
inline constexpr uint16_t TWTY_FIX32 = 7;

inline constexpr uint16_t CAP_XFERCOUNT = 0x0001;
inline constexpr uint16_t ICAP_PIXELTYPE = 0x0101;
inline constexpr uint16_t ICAP_UNITS = 0x0102;
inline constexpr uint16_t ICAP_XFERMECH = 0x0103;
inline constexpr uint16_t ICAP_XRESOLUTION = 0x1118;
inline constexpr uint16_t ICAP_YRESOLUTION = 0x1119;
inline constexpr uint16_t ICAP_BITDEPTH = 0x112B;

inline constexpr uint16_t TWPT_BW = 0;
inline constexpr uint16_t TWPT_GRAY = 1;
inline constexpr uint16_t TWPT_RGB = 2;
inline constexpr uint16_t TWPT_PALETTE = 3;

struct TW_IDENTITY {
    uint32_t Id = 0;
    uint16_t MajorNum = 0;
    uint16_t MinorNum = 0;
    uint16_t Language = 0;
    uint16_t Country = 0;
    QString Info;
    uint16_t ProtocolMajor = 0;
    uint16_t ProtocolMinor = 0;
    uint32_t SupportedGroups = 0;
    QString Manufacturer;
    QString ProductFamily;
    QString ProductName;
};

// One value of a capability; a FIX32 value carries its whole part only.
struct TW_CAPABILITY {
    uint16_t Cap = 0;
    uint16_t ConType = TWON_ONEVALUE;
    uint16_t ItemType = 0;
    int32_t Item = 0;
};

struct TW_STATUS {
    uint16_t ConditionCode = 0;
};

struct TW_USERINTERFACE {
    bool ShowUI = true;
    bool ModalUI = false;
};

// pEvent is a message the source posted to its manager's queue.
struct TW_EVENT {
    int pEvent = 0;
    uint16_t TWMessage = 0;
};

struct TW_IMAGEINFO {
    double XResolution = 0;
    double YResolution = 0;
    int32_t ImageWidth = 0;
    int32_t ImageLength = 0;
    int16_t SamplesPerPixel = 0;
    int16_t BitsPerPixel = 0;
    uint16_t PixelType = 0;
};

struct TW_PENDINGXFERS {
    int16_t Count = 0;
};

// A native transfer hands over a whole page as an image.
struct TW_NATIVEXFER {
    QImage Bitmap;
};

} // namespace twain
