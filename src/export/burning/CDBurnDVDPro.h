/*
 * Ties the shared burning interface to one TWriterControl. The library object owns the control,
 * and each drive object borrows a plain pointer to it next to its own index, so a drive must not
 * outlive its library object. Adapter and device numbers are not offered here: those getters give
 * -1 or an empty name.
 */
#pragma once
// Burning library type 2: the writer control. A disc burn is started and left running; the
// control's events report progress and the end. Image writes are synchronous; erasing is followed
// by elapsed time until the control reports the end.
#include "export/burning/CDDVDBurners.h"
#include "platform/burner/WriterControl.h"

class TCDBurnDVDPro : public TCDBurnBase {
public:
    TCDBurnDVDPro();
    ~TCDBurnDVDPro() override;

    bool CachingReported = false;
    std::unique_ptr<TWriterControl> Control;

    static QString ClassLibraryName() { return QStringLiteral("CD/DVD Writer Pro"); }
    int GetDriveCount() override;
    QString LibraryName() const override { return ClassLibraryName(); }
    bool CanCreateVCD() const override { return false; }
    int BurningLibrary() const override { return 2; }
    bool Initialize() override;
    void GetDrives() override;
    void SaveISOImageFile(TISODisc* disc, const QString& volumeName, const QString& fileName,
                          bool isDVD) override;

private:
    void HookEvents();
};

class TCDBurnDVDProDrive : public TCDBurnBaseDrive {
public:
    // Control is copied once, here, so the owner must have created its control before it makes
    // drives, and must not replace it while they exist.
    TCDBurnDVDProDrive(TCDBurnDVDPro* owner, int index)
        : TCDBurnBaseDrive(owner), Index(index), Control(owner->Control.get()) {}
    int Index;
    TWriterControl* Control;

    QString GetDisplayName() override;
    void SelectDrive();
    int GetWritableMediaTypes() override;
    bool IsRecorder() override;
    void EjectCD() override;
    void LoadCD() override;
    void GetWriteSpeeds(TSpeedList& list) override;
    int EraseMedia(bool quick) override;
    bool HasMediaInserted() override;
    int MediumType() override;
    QString MediumTypeDisplay() override;
    int MediaType() override;
    QString MediaTypeDisplay() override;
    bool CanErase() override;
    bool IsWritableDisc() override;
    qint64 FreeBlocks() override;
    // Blocks are 2048 bytes and the product is shifted after multiplying: 2,295,104 blocks give
    // 4482, with the remainder dropped.
    qint64 FreeMB() override { return FreeBlocks() * 2048 >> 20; }
    int NumTracks() override;
    bool DiscIsEmpty() override;
    QString DriveLetter() override;
    int HostAdapterNumber() override { return -1; }
    QString HostAdapterName() override { return {}; }
    int DeviceId() override { return -1; }
    void BurnISO(TISODisc* disc, int speed, const QString& volumeName) override;
    void CancelBurn() override;

private:
    // The cast holds because the constructor accepts no other kind of owner.
    TCDBurnDVDPro* ProOwner() const { return static_cast<TCDBurnDVDPro*>(Owner); }
};
