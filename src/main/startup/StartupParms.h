#pragma once
// The main program's command line. Switches begin with "-" and are matched without regard to
// case by prefix, in a fixed order; "/STIDEVICE:" keeps its slash form. Any other argument that
// begins with "/" is an absolute path, never a switch. A drive argument is the mount point of
// a removable drive or disc.
#include <QString>
#include <QStringList>

#include <functional>

struct TStartupParms {
    bool DiscMode = false;
    bool ReadOnly = false;
    bool ShowDebugLog = false;
    bool StartSlideShow = false;
    bool CreatePortablePackage = false;
    QString DriveArg;
    QString FileArg;
    QString DeviceArg;
    // A folder given for this run only (not stored).
    QString LibraryFolder;
    // The settings database file named by -P.
    QString SettingsDbName;
};

// What the parser asks of the file system; tests give their own answers.
struct TStartupFileSystem {
    std::function<bool(const QString&)> FileExists;
    std::function<bool(const QString&)> FolderExists;
    std::function<bool(const QString&)> IsDriveMountPoint;
    static TStartupFileSystem Real();
};

// The arguments after the program name, in order.
TStartupParms ParseStartupParms(const QStringList& args, const TStartupFileSystem& fs);

// True when the program's file name is the viewer program's (with or without ".EXE"): the
// program then runs from a picture disc.
bool IsViewerProgramName(const QString& programFile);

// The last argument that is a drive argument, for the hand-over to a running instance.
QString FindDriveArgument(const QStringList& args, const TStartupFileSystem& fs);

// The portable-drive switches: "-U3START", "-U3STOP", "-U3CONFIG" (whole arguments, any case).
enum class TU3Switch { None, Start, Stop };
TU3Switch FindU3Switch(const QStringList& args);
