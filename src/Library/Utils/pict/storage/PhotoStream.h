#pragma once
// Reader of a cloud photo-stream client installed on the computer: whether the client is
// installed (its install folder in the machine-wide registry), whether its local database
// exists and has the photo stream switched on, and its download and upload folders. Nothing is
// ever written to the client's database. The picture list owns one when the client is present.
// No such client exists on Linux, so in practice the registry answers "not installed".
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TSQDB;
class TPhotoStream;
class QThread;

struct TPhotoStreamFile {
    QString FileName;
};

// An owning list of file entries of one folder of the photo stream.
class TPhotoStreamFileList {
public:
    explicit TPhotoStreamFileList(TPhotoStream* owner) : PhotoStream(owner) {}
    void Clear() { Files.clear(); }

    TPhotoStream* PhotoStream;
    std::vector<std::unique_ptr<TPhotoStreamFile>> Files;
};

class TPhotoStreamDownloadList : public TPhotoStreamFileList {
public:
    using TPhotoStreamFileList::TPhotoStreamFileList;
};

class TPhotoStreamUploadList : public TPhotoStreamFileList {
public:
    using TPhotoStreamFileList::TPhotoStreamFileList;
};

class TPhotoStream {
public:
    TPhotoStream();
    ~TPhotoStream();
    TPhotoStream(const TPhotoStream&) = delete;
    TPhotoStream& operator=(const TPhotoStream&) = delete;

    // Special folder ids understood by GetSpecialFolderPath.
    enum TSpecialFolder { sfAppData };
    static QString GetSpecialFolderPath(TSpecialFolder folder);

    static bool IsICloudInstalled();
    static QString GetICloudInstallDir();
    static QString GetMediaStreamFolder();
    static QString GetLocalDbFilename();
    static bool LocalDbExists();
    // Starts the client's program when the client is installed; true when that file exists.
    static bool LaunchICloud();
    // Raises when the client or its database is missing; none when the database does not open.
    // The caller frees the connection.
    static std::unique_ptr<TSQDB> OpenLocalDb();
    static bool IsPhotoStreamEnabled();
    static QString GetDownloadPath(TSQDB& db);
    static QString GetUploadPath(TSQDB& db);
    static bool GetFolders(QString& downloadPath, QString& uploadPath);

    bool LoadFolders();

    // Replaces the start of the client's program (tests).
    static void SetLauncherForTesting(std::function<void(const QString& program)> launcher);

    std::unique_ptr<TPhotoStreamDownloadList> DownloadList;
    std::unique_ptr<TPhotoStreamUploadList> UploadList;
    // A worker that fills the lists; none is started in this program, the members exist for one.
    std::unique_ptr<QThread> Thread;
    bool ThreadFinished = true;
    QString DownloadPath;
    QString UploadPath;
};
