// Legacy index files: the binary object stream and the XML form of a whole library.
#include "Library/Utils/LibraryContainer.h"

#include "Library/Utils/CvException.h"

void TCvIndexFileBC::LoadIndexFile(const QString& fileName) {
    throw ECvPlainError("IndexFileBC.Load Failed - " + fileName + " : not available");
}

bool TCvIndexFileBC::SaveIndexFile(const QString&, int) {
    return false;
}
