#pragma once
// TCvIndexFile: the library the application works on: the container with the merge statistics,
// import names, manual ordering, keyword texts and album and group selection. The album view
// owns the open library's instance; imports, syncs, exports and the library dialogs make their
// own. User-interface thread only.
#include "Library/Utils/LibraryContainer.h"

class TCvIndexFile : public TCvIndexFileBC {
public:
    TCvIndexFile();
    ~TCvIndexFile() override;

    void ClearAllSaveInfo() override;
    void Clear() override;
    void LoadIndexFile(const QString& fileName) override;
    bool SaveIndexFile(const QString& fileName, int mode) override;
};
