#pragma once
// The burning boundary on libburn (drives, media, writing, erasing) and libisofs (the ISO 9660
// image with Joliet and Rock Ridge, level 3). Drives stay grabbed while the object lives.
#include "platform/burner/BurnBoundary.h"

#include <QHash>

#include <memory>

class TLibBurnBoundary : public TBurnBoundary {
public:
    TLibBurnBoundary();
    ~TLibBurnBoundary() override;

    bool Initialize() override;
    QStringList ScanDrives() override;
    bool Grab(const QString& address) override;
    void Release(const QString& address) override;
    TBurnDriveIdentity Identity(const QString& address) override;
    TBurnMediaInfo Media(const QString& address) override;
    QList<int> WriteSpeeds(const QString& address) override;
    int MaxWriteSpeed(const QString& address) override;
    void Tray(const QString& address, bool open) override;
    bool StartErase(const QString& address, bool fast) override;
    bool StartWrite(const QString& address, const TIsoTree& tree, int speedKBs) override;
    TBurnRunStatus Status(const QString& address) override;
    bool LastJobSucceeded(const QString& address) override;
    void Cancel(const QString& address) override;
    QString LastError() override;

    struct Drive;

private:
    Drive* Find(const QString& address);
    bool GrabDrive(const QString& address, bool loadTray);
    Drive* Grabbed(const QString& address);
    // The status of an image written to a file; a finished job lets the file drive go.
    TBurnRunStatus FileWriteStatus(const QString& address, Drive& drive);

    bool FStarted = false;
    QString FLastError;
    QHash<QString, std::shared_ptr<Drive>> FDrives;
    QHash<QString, bool> FLastOk;
};
