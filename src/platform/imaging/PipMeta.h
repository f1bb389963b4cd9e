#pragma once
// EXIF and IPTC blocks by tag name, as the entries of the library reach them.
#include "platform/imaging/PipCore.h"

namespace pip {

// Each getter answers true when the block holds the tag; setters raise on bad values.
bool ExifGetText(ExifBlock& b, const char* tag, QString& value);
void ExifPutText(ExifBlock& b, const char* tag, const QString& value);
bool ExifGetShort(ExifBlock& b, const char* tag, int& value);
void ExifPutShort(ExifBlock& b, const char* tag, int value);
bool ExifGetInteger(ExifBlock& b, const char* tag, int& value);
void ExifPutInteger(ExifBlock& b, const char* tag, int value);
bool ExifGetDouble(ExifBlock& b, const char* tag, double& value);
void ExifPutDouble(ExifBlock& b, const char* tag, double value);
bool ExifGetTriple(ExifBlock& b, const char* tag, double& a, double& m, double& s);
void ExifPutTriple(ExifBlock& b, const char* tag, double a, double m, double s);
bool ExifGetMakerNoteOffset(ExifBlock& b, int& value);
bool ExifGetUserComment(ExifBlock& b, std::string& bytes);
void ExifPutUserComment(ExifBlock& b, const uint8_t* bytes, int count);
QString ExifAsString(const ExifBlock& b, const QString& separator, const QString& lineBreak);

bool IptcGetText(IptcBlock& b, const char* tag, QString& value);
void IptcPutText(IptcBlock& b, const char* tag, const QString& value);
QString IptcAsString(const IptcBlock& b, const QString& separator, const QString& lineBreak);

} // namespace pip
