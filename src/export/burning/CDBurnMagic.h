#pragma once
// Burning library type 1: the burner component, the back end that always starts where the
// burning core does. Burns and image writes block the caller, processing events, until the
// component's write-done event has come.
#include "export/burning/CDDVDBurners.h"
#include "platform/burner/BurnerComponent.h"

class TCDBurnMagic : public TCDBurnBase {
public:
    TCDBurnMagic();
    ~TCDBurnMagic() override;

    std::unique_ptr<TBurnerComponent> Burner;
    bool WriteDone = false;
    bool ImageMode = false;

    static QString ClassLibraryName() { return QStringLiteral("Magic"); }
    int GetDriveCount() override;
    QString LibraryName() const override { return ClassLibraryName(); }
    bool CanCreateVCD() const override { return false; }
    int BurningLibrary() const override { return 1; }
    bool Initialize() override;
    void GetDrives() override;
    void SaveISOImageFile(TISODisc* disc, const QString& volumeName, const QString& fileName,
                          bool isDVD) override;

    // Fills the component's file system from the tree.
    void FillFileSystem(TISODisc* disc);
    // Waits for the write-done event, reporting progress.
    void WaitForWrite();
};

class TCDBurnMagicDrive : public TCDBurnBaseDrive {
public:
    TCDBurnMagicDrive(TCDBurnMagic* owner, int index)
        : TCDBurnBaseDrive(owner), Index(index), Burner(owner->Burner.get()) {}
    int Index;
    TBurnerComponent* Burner;

    QString GetDisplayName() override;
    void SelectDrive();
    QString DriveLetter() override;
    int GetWritableMediaTypes() override;
    void EjectCD() override;
    void LoadCD() override;
    void GetWriteSpeeds(TSpeedList& list) override;
    int EraseMedia(bool quick) override;
    bool HasMediaInserted() override;
    int MediaType() override;
    int MediumType() override;
    QString MediaTypeDisplay() override;
    QString MediumTypeDisplay() override { return MediumClassText(MediumType()); }
    bool CanErase() override;
    bool IsWritableDisc() override;
    qint64 FreeBlocks() override;
    qint64 FreeMB() override { return FreeBlocks() * 2048 >> 20; }
    int NumTracks() override;
    bool DiscIsEmpty() override;
    int HostAdapterNumber() override { return -1; }
    QString HostAdapterName() override { return {}; }
    int DeviceId() override { return -1; }
    void BurnISO(TISODisc* disc, int speed, const QString& volumeName) override;
    void CancelBurn() override;

private:
    TCDBurnMagic* MagicOwner() const { return static_cast<TCDBurnMagic*>(Owner); }
    QString Entry() const;
};
