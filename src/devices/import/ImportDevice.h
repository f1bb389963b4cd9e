#pragma once
// What the import wizard reads of a picture device: its identity, its pictures and their marks,
// its import options, and the note that one of its pictures was imported. The device model
// implements it; tests use a folder-backed one.
#include <QString>

#include <vector>

class TPict;

class TImportDevice {
public:
    virtual ~TImportDevice() = default;
    virtual QString Description() const = 0;
    // The batch's type and source.
    virtual QString DevTypeName() const = 0;
    virtual QString DevLocation() const = 0;
    // A remote device has no file options; a folder device can make albums for its folders.
    virtual bool IsRemote() const = 0;
    // The filtered pictures of the device's index.
    virtual std::vector<TPict*> FilteredPicts() = 0;
    // The device view's selection mark.
    virtual bool IsSelected(const TPict& pict) const = 0;
    // The device's own import settings (or the preferences when it uses the global ones).
    virtual QString ImportFolder() const = 0;
    virtual QString ImportFilename() const = 0;
    virtual bool ImportAutoRotate() const = 0;
    virtual bool ImportUseFileDates() const = 0;
    virtual bool ImportRemoveSrc() const = 0;
    // The device's picture of that file name was copied into the library.
    virtual void OnPicImported(const QString& fileName) = 0;
};
