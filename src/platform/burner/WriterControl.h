#pragma once
// The writer control that the third burning back end drives: numbered drives, a current drive,
// disc type codes, capability numbers, a file list written as one ISO track, and events raised
// while the program processes its events (a timer polls the core). Disc writes run on while the
// caller goes on; image writes return when the file is written.
#include "platform/burner/BurnerCore.h"

#include <QObject>
#include <QTimer>

// Disc type codes of the control.
namespace WriterDisc {
inline constexpr int DVDROM = 0, DVDRAM = 1, DVDR = 2, DVDRW = 3, DVDPlusRW = 9, DVDPlusR = 10, CDRW = 253,
                     None = 254, CDROM = 255, Other = 100;
}
// Capability numbers of the control.
namespace WriterCap {
inline constexpr int CDR = 6, CDRW = 7, DVDR = 9, DVDRAM = 10, DVDRW = 37, DVDPlusR = 38, DVDPlusRW = 39;
}

int WriterDiscTypeOf(const TBurnMediaInfo& media);

class TWriterControl : public QObject {
public:
    TWriterControl();
    ~TWriterControl() override;

    // Published properties.
    bool UseFileDates = false, TestWrite = false, DVDHighCompatibilityMode = true, CloseSession = false,
         CloseDisc = false, FurtherBurn = false, PreEject = false;
    int VolumeType = 0, WriteType = 0;
    QString VolumeIdentifier;

    // Events.
    std::function<void()> OnEraseDiscComplete;
    std::function<void(int track, qint64 written, qint64 toWrite)> OnTrackWriteStatus;
    std::function<void()> OnWriteComplete, OnWriteCancelled;
    std::function<void(int writeError, int driveError, const QString& info, const QString& sense)>
        OnWriteError;
    std::function<void()> OnCreatingDirectories;
    std::function<void(int percent)> OnCachingStatus;
    std::function<void()> OnPreparingToWrite;
    std::function<void(int error, const QString& fileName, int track)> OnReadingTrackFileError;
    std::function<void(int track)> OnClosingTrack;
    std::function<void()> OnClosingSession, OnClosingDisc;

    int Initialise(int flags); // non-zero when ready
    void SetExtraAddresses(const QStringList& addresses) { FExtra = addresses; }
    int DriveCount() const;
    QString DriveLetter(int index) const;
    QString Identification1(int index) const;
    QString Identification2(int index) const;
    int OpenDrive(int index);
    int IsRecorder(int index) const;
    void Tray(bool close);
    int DiscType();
    QString DiscTypeName(int type) const;
    int DiscHoldsData();
    int MaxWriteSpeed();
    int Capability(int number) const;
    qint32 FreeBlocks();
    int TrackCount();
    void SetWriteSpeed(int kbs) { FSpeed = kbs; }
    void ResetImage() { FFiles.clear(); }
    int AddFile(const QString& destination, const QString& source);
    qint64 DataSize() const;
    int StartWriting();
    int SaveImage(const QString& fileName);
    int Erase(bool quick);
    void CancelWrite();

    TBurnerCore& Core() { return FCore; }

private:
    enum class Job { None, Write, Erase };
    QString Current() const;
    TIsoTree Tree() const;
    void Poll();

    TBurnerCore FCore;
    QStringList FExtra;
    int FCurrent = -1;
    int FSpeed = 0;
    std::vector<TIsoTreeEntry> FFiles;
    QTimer FTimer;
    Job FJob = Job::None;
    bool FCancelled = false;
    QString FPhase;
    TBurnMediaInfo FMedia;
};
