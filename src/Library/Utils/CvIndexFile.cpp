#include "Library/Utils/CvIndexFile.h"

TCvIndexFile::TCvIndexFile() = default;
TCvIndexFile::~TCvIndexFile() = default;

void TCvIndexFile::ClearAllSaveInfo() {
    TCvIndexFileBC::ClearAllSaveInfo();
}

void TCvIndexFile::Clear() {
    TCvIndexFileBC::Clear();
    ClearAllSaveInfo();
}

void TCvIndexFile::LoadIndexFile(const QString& fileName) {
    TCvIndexFileBC::LoadIndexFile(fileName);
}

bool TCvIndexFile::SaveIndexFile(const QString& fileName, int mode) {
    const bool saved = TCvIndexFileBC::SaveIndexFile(fileName, mode);
    if (saved)
        ClearAllSaveInfo();
    return saved;
}
