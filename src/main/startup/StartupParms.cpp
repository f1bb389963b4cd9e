/*
 * Turns the command line into a TStartupParms and answers narrower questions about the same
 * arguments. ParseStartupParms sorts each argument with IsSwitch: switches go to ApplySwitch,
 * which looks at the text alone, the others to ApplyArgument, which asks the given
 * TStartupFileSystem what is there. Nothing is kept between calls.
 */
#include "main/startup/StartupParms.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/CvException.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool IsRemovableMountPoint(const QString& folder) {
    QStringList drives;
    GetRemovableDriveList(drives);
    GetCDRomDriveList(drives);
    // The list's mount points end in "/"; a mount point is matched exactly, either way written.
    const QString wanted = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    for (const QString& drive : drives) {
        if (QDir::cleanPath(QFileInfo(drive).absoluteFilePath()) == wanted) {
            return true;
        }
    }
    return false;
}

// Anything with a leading "-" counts, even if a file of that name exists; ApplySwitch passes over
// those it does not know.
bool IsSwitch(const QString& arg) {
    return arg.startsWith(u'-') || arg.startsWith(QLatin1String("/STIDEVICE:"), Qt::CaseInsensitive);
}

bool HasPrefix(const QString& arg, const char* prefix) {
    return arg.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// The first matching rule wins, so "-CREATEU3" comes before "-C".
void ApplySwitch(const QString& arg, TStartupParms& parms) {
    if (HasPrefix(arg, "-S")) {
        parms.StartSlideShow = true;
    } else if (HasPrefix(arg, "-CREATEU3")) {
        parms.CreatePortablePackage = true;
    } else if (HasPrefix(arg, "-C")) {
        parms.DiscMode = true;
    } else if (HasPrefix(arg, "-R")) {
        parms.ReadOnly = true;
    } else if (HasPrefix(arg, "-L")) {
        parms.ShowDebugLog = true;
    } else if (HasPrefix(arg, "-P")) {
        // One separator character follows the switch.
        const QString name = arg.mid(3);
        if (!name.isEmpty()) {
            parms.SettingsDbName = name;
        }
    } else if (HasPrefix(arg, "/STIDEVICE:")) {
        // 11 is the length of "/STIDEVICE:".
        parms.DeviceArg = arg.mid(11).trimmed();
    }
}

void ApplyArgument(const QString& arg, const TStartupFileSystem& fs, TStartupParms& parms) {
    // Files are tried before folders, and an argument that is neither is dropped silently. A later
    // argument of the same kind replaces the earlier one.
    if (fs.FileExists(arg)) {
        parms.FileArg = arg;
    } else if (fs.FolderExists(arg)) {
        if (fs.IsDriveMountPoint(arg)) {
            parms.DriveArg = arg;
        } else {
            parms.LibraryFolder = arg;
        }
    }
}
} // namespace

TStartupFileSystem TStartupFileSystem::Real() {
    TStartupFileSystem fs;
    fs.FileExists = [](const QString& path) { return QFileInfo(path).isFile(); };
    fs.FolderExists = [](const QString& path) { return QFileInfo(path).isDir(); };
    fs.IsDriveMountPoint = IsRemovableMountPoint;
    return fs;
}

TStartupParms ParseStartupParms(const QStringList& args, const TStartupFileSystem& fs) {
    return CvGuard(" Error in FormMainFrm.GetStartupParms: ", [&] {
        TStartupParms parms;
        for (const QString& arg : args) {
            if (arg.isEmpty()) {
                continue;
            }
            if (IsSwitch(arg)) {
                ApplySwitch(arg, parms);
            } else {
                ApplyArgument(arg, fs, parms);
            }
        }
        return parms;
    });
}

bool IsViewerProgramName(const QString& programFile) {
    // Only the file name counts, not its folder, and upper-casing both sides makes the match
    // ignore case.
    const QString name = QFileInfo(programFile).fileName().toUpper();
    const QString viewer = GetViewerName().toUpper();
    return name == viewer || name == viewer + ".EXE";
}

QString FindDriveArgument(const QStringList& args, const TStartupFileSystem& fs) {
    QString drive;
    for (const QString& arg : args) {
        // The same tests in the same order as IsSwitch and ApplyArgument make, so the result
        // equals the DriveArg of ParseStartupParms. The mount point test comes last because the
        // real one builds both drive lists on each call.
        if (!arg.isEmpty() && !IsSwitch(arg) && !fs.FileExists(arg) && fs.FolderExists(arg) &&
            fs.IsDriveMountPoint(arg)) {
            drive = arg;
        }
    }
    return drive;
}

TU3Switch FindU3Switch(const QStringList& args) {
    TU3Switch found = TU3Switch::None;
    for (const QString& arg : args) {
        const QString upper = arg.toUpper();
        if (upper == QLatin1String("-U3START")) {
            found = TU3Switch::Start;
        } else if (upper == QLatin1String("-U3STOP")) {
            // Stop wins wherever it stands, so it returns at once, while after Start the loop goes
            // on looking for a Stop.
            return TU3Switch::Stop;
        }
    }
    return found;
}
