#pragma once
// The burner component that the second burning back end drives: a device list of text entries
// ("name,device"), a selected device, disc types, a write speed the device settles, an ISO file
// system built in memory from inserted files and folders, and write-done and erase-done events
// raised while the program processes its events (a timer polls the core).
#include "platform/burner/BurnerCore.h"

#include <QObject>
#include <QTimer>

int ComponentDiscTypeOf(const TBurnMediaInfo& media);

// What the drive writes: the core's own record.
using TComponentCaps = TWriteCaps;

class TBurnerComponent : public QObject {
public:
    TBurnerComponent();
    ~TBurnerComponent() override;

    bool JolietFileSystem = false, UnderrunProtection = false, FinalizeTrack = false, FinalizeDisc = false;
    QString IdVolume;

    std::function<void(bool failed)> OnEraseDone;
    std::function<void(const QString& text, int kind)> OnDebugMessage;
    std::function<void(const QString& errorText)> OnWriteDone;

    void SetExtraAddresses(const QStringList& addresses) { FExtra = addresses; }
    bool InitializeDeviceAccess(bool ownLayer, const QString& libraryPath);
    void ReleaseDeviceAccess();
    QStringList DeviceList() const { return FList; }
    void SelectDevice(const QString& entry);
    void Tray(bool open);
    bool Erase(bool quick);
    int DiscType();
    void SetWriteSpeed(int kbs);
    int WriteSpeed() const { return FWriteSpeed; }
    int CurrentWriteSpeed() const { return FCurrentSpeed; }
    int DeviceMaxWriteSpeed();
    qint64 FreeBlocks();
    int TrackCount();
    qint64 RecordedData();
    TComponentCaps Capabilities() const;
    void NewImage() { FTree.clear(); }
    // The file goes into folder under its own name, or under name when one is given.
    void InsertFile(const QString& folder, const QString& source, int flags, const QString& name = {});
    void CreateFolder(const QString& path);
    bool Prepare(bool imageFile);
    bool BurnToDisc();
    int WriteImage(const QString& fileName, bool flag);
    qint64 BlocksToWrite() const { return FSectors; }
    qint64 BytesWritten() const { return FSector * 2048; }
    void Abort();

    TBurnerCore& Core() { return FCore; }

private:
    enum class Job { None, Write, Image, Erase };
    QString Current() const { return FSelected; }
    bool Start(const QString& address, Job job);
    void Poll();

    TBurnerCore FCore;
    QStringList FExtra, FList;
    QString FSelected;
    int FWriteSpeed = 0, FCurrentSpeed = 0;
    std::vector<TIsoTreeEntry> FTree;
    bool FPrepared = false;
    QTimer FTimer;
    Job FJob = Job::None;
    QString FJobAddress;
    bool FAborted = false;
    qint64 FSector = 0, FSectors = 0;
    TBurnMediaInfo FMedia;
};
