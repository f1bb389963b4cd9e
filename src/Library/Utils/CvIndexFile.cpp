/*
 * Passes clearing, loading and saving on to the base container and keeps the save info in step: it
 * is dropped when the library is cleared and after a save that succeeded. The base class throws
 * ECvPlainError on a load and returns false from a save, so through this class a load ends in that
 * exception and a save leaves the save info alone.
 */
#include "Library/Utils/CvIndexFile.h"

TCvIndexFile::TCvIndexFile() = default;
TCvIndexFile::~TCvIndexFile() = default;

void TCvIndexFile::ClearAllSaveInfo() {
    TCvIndexFileBC::ClearAllSaveInfo();
}

void TCvIndexFile::Clear() {
    TCvIndexFileBC::Clear();
    // Runs after the base has cleared, so that no save info is left from the old content or from
    // the clearing itself.
    ClearAllSaveInfo();
}

void TCvIndexFile::LoadIndexFile(const QString& fileName) {
    TCvIndexFileBC::LoadIndexFile(fileName);
}

bool TCvIndexFile::SaveIndexFile(const QString& fileName, int mode) {
    const bool saved = TCvIndexFileBC::SaveIndexFile(fileName, mode);
    // After a failed save the save info stays as it was.
    if (saved)
        ClearAllSaveInfo();
    return saved;
}

void TCvIndexFile::Assign(const TCvIndexFile&) {}
void TCvIndexFile::AssignStats(const TCvIndexFile&) {}
void TCvIndexFile::ClearStats() {}
void TCvIndexFile::ClearAlbumStats() {}
void TCvIndexFile::ClearPictStats() {}
void TCvIndexFile::RecomputeModStats() {}
void TCvIndexFile::RecomputeAlbumModStats() {}
void TCvIndexFile::RecomputeGroupModStats(const TCvGroup&) {}
void TCvIndexFile::RecomputePictModStats() {}
qint64 TCvIndexFile::EstimateTransferSize(const TPict&) { return 0; }
bool TCvIndexFile::HasChanges() const { return false; }
QString TCvIndexFile::MergeSummary() const { return {}; }
QString TCvIndexFile::FixPlural(const QString& word, int) { return word; }
QString TCvIndexFile::ComputeNewImportFilename(const TPict&, const QString&, const QString&, bool, const TCvGroup*,
                                               TCvDB*) {
    return {};
}
bool TCvIndexFile::MovePics(TCvAlbum*, const TPict*, bool, QString&) { return false; }
QString TCvIndexFile::GetPicAutoKeywords(const TPict&) const { return {}; }
QString TCvIndexFile::GetPicOwnKeywords(const TPict&) const { return {}; }
void TCvIndexFile::FolderWasRemoved(const QString&, bool) {}
bool TCvIndexFile::PictInSelectedGroups(const TPict&, const TIdList*) const { return true; }

void AddAlbumAndGroupToFilter(TPicFilter&, TCvAlbum*, TCvGroup*, bool) {}
