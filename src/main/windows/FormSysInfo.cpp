/*
 * Gathers facts about the computer, the program, the library and the media layers as plain text
 * lines, then shows them in a two-column tree. BuildSysInfoLines joins the groups in order:
 * system, then program, database and web if there is a library, then media. Facts about the
 * computer mostly come through the replaceable functions of TSystemInfoSources, while the other
 * rows read globals and the library directly. The tab and "//" marks in the lines are the contract
 * between the row builders and FillList, and the same lines go to the clipboard.
 */
#include "main/windows/FormSysInfo.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/SQLite3.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/LibraryUser.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/Branding.h"
#include "admin/AmPrefs.h"
#include "imaging/LibImageBox.h"
#include "imaging/video/LibQuickTimeBase.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "main/startup/AppErrors.h"
#include "platform/media/MediaVersions.h"
#include "platform/movieengine/MovieEngine.h"
#include "platform/wallpaper/DesktopWallpaper.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sys/utsname.h>
#include <unistd.h>

namespace {

// /proc files report no size: read up to a cap so that no file makes the report grow unbounded.
constexpr qint64 kMaxTextFile = 1 << 20;

// A file that cannot be opened gives the same empty text as an empty file. Callers test for
// emptiness to choose their fallback, so no separate error is reported.
QString ReadTextFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.read(kMaxTextFile));
}

// Takes a pointer to member, so one function serves both release and machine. The 65 must match
// the array size of the fields in utsname, or the call does not compile. A failed uname gives an
// empty string.
QString UnameField(char (utsname::*field)[65]) {
    struct utsname info {};
    return ::uname(&info) == 0 ? QString::fromLatin1(info.*field) : QString();
}

// The value of the first "key : value" line of a /proc text whose key is the one given.
QString ProcField(const QString& text, const QString& key) {
    // The key is trimmed before the comparison because /proc/cpuinfo pads its keys with tabs. The
    // split is at the first colon, so further colons stay in the value, and a line that starts
    // with a colon or has none is skipped.
    for (const QString& line : text.split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0 && line.left(colon).trimmed() == key) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return QString();
}

// "MemTotal:  16318520 kB" -> "15937MB" (rounded up, as installed memory is counted).
QString MemoryText(const QString& meminfo) {
    const QString total = ProcField(meminfo, QStringLiteral("MemTotal"));
    // Takes the number before the unit: "16318520 kB" gives 16318520, and (16318520 + 1023) / 1024
    // is 15937. Without a MemTotal line the number is 0 and the row reads "0MB".
    const qint64 kb = total.section(u' ', 0, 0).toLongLong();
    return QString::number((kb + 1023) / 1024) + QStringLiteral("MB");
}

// On a machine with several processors the first "model name" stands for them all. Where
// /proc/cpuinfo has no such line, the architecture name takes its place.
QString ProcessorType(const TSystemInfoSources& sources) {
    const QString model =
        ProcField(sources.ReadText(QStringLiteral("/proc/cpuinfo")), QStringLiteral("model name"));
    return model.isEmpty() ? sources.Machine() : model;
}

// The copy under /usr/lib is read just when the one in /etc is missing or empty.
QString OsRelease(const TSystemInfoSources& sources) {
    const QString text = sources.ReadText(QStringLiteral("/etc/os-release"));
    return text.isEmpty() ? sources.ReadText(QStringLiteral("/usr/lib/os-release")) : text;
}

// The rows list is declared outside the guarded block and filled by reference, so rows added
// before a failure in the picture statistics stay in it.
QStringList ProgramRows(TCvIndexFile& library, bool portableDrive) {
    QStringList rows{QStringLiteral("//Ambrelis Pro"),
                     SysInfoRow(QStringLiteral("Ambrelis Pro Version"), GetProgramVersionText())};
    CvGuard("Error Getting System Picture Information: ", [&] {
        TPictList& pictures = library.GetPictList();
        int inside = 0;
        double size = 0;
        // A picture counts as inside when it has a watch folder path. Deleted pictures are still
        // counted but add no bytes: of 10 pictures with 7 paths and one deleted, the row says 7
        // inside and 3 outside, and the size covers 9.
        for (int i = 0; i < pictures.Count(); ++i) {
            const TPict& pict = *pictures.GetPict(i);
            inside += pict.GetPicDirPath().isEmpty() ? 0 : 1;
            size += pict.Data.deleted ? 0 : double(pict.Data.filesize);
        }
        rows << SysInfoRow(QStringLiteral("Number of Pictures"),
                           QString::number(inside) + " Inside Watch Folders.   " +
                               QString::number(pictures.Count() - inside) + "  Outside Watch Folders.");
        rows << SysInfoRow(QStringLiteral("Size of all Pictures"), FormattedSizeFloat(size));
        int thumbnails = 0;
        qint64 thumbnailBytes = 0;
        pictures.GetThumbnailMemoryUsed(thumbnails, thumbnailBytes);
        // Without preferences the row shows a maximum of 0.
        const qint64 limit = AmPrefs ? AmPrefs->MaxThumbnailMemory() : 0;
        rows << SysInfoRow(QStringLiteral("Thumbnails in Memory"),
                           QString::number(thumbnails) + " (" + FormattedSizeFloat(double(thumbnailBytes)) +
                               "  Max=" + FormattedSizeFloat(double(limit)) + ")");
    });
    rows << SysInfoRow(QStringLiteral("Number of Albums"), QString::number(library.GetAlbums().GetCount()));
    const QString programDir = QCoreApplication::applicationDirPath();
    rows << SysInfoRow(QStringLiteral("Ambrelis Install Dir"),
                       portableDrive ? QStringLiteral("(U3): ") + programDir : programDir);
    return rows;
}

// The location rows need LibraryDb, but the watch folders come from the library passed in, so they
// are listed even when LibraryDb is null. Server and database name are added for the dbADO type
// alone.
QStringList DatabaseRows(TCvIndexFile& library) {
    QStringList rows{QStringLiteral("//Database and Watch Dirs")};
    if (LibraryDb) {
        rows << SysInfoRow(QStringLiteral("Database Location"), LibraryDb->DbFolder);
        if (LibraryDb->DbType == dbADO) {
            rows << SysInfoRow(QStringLiteral("Database Type"), QStringLiteral("MsSql Server"))
                 << SysInfoRow(QStringLiteral("Database Name"), LibraryDb->DatabaseName)
                 << SysInfoRow(QStringLiteral("Server Name"), LibraryDb->ServerName);
        }
    }
    TPicDirs& dirs = library.GetPicDirs();
    for (int i = 0; i < dirs.GetCount(); ++i) {
        const TPicDir* dir = dirs.GetPicDir(i);
        // The record for pictures outside every watch folder has no folder to show.
        if (dir && !dir->FPath.isEmpty()) {
            rows << SysInfoRow("Watch folder (" + dir->FPicDirId + ") ", dir->FPath);
        }
    }
    return rows;
}

QStringList WebRows(TCvIndexFile& library, const TSystemInfoSources& sources) {
    // Indexed by the published flag: 1 is public, 2 is private, and slot 0 takes the rest, which
    // is not reported. The flag is checked against 2 first, since a larger one would write past
    // the array. Flags 0, 1, 1, 2, 7 give {2, 2, 1}, shown as 2 public and 1 private.
    int published[3] = {0, 0, 0};
    TPictList& pictures = library.GetPictList();
    for (int i = 0; i < pictures.Count(); ++i) {
        const quint8 flag = pictures.GetPict(i)->Data.published;
        published[flag <= 2 ? flag : 0] += 1;
    }
    // A server name in the registry settings wins over the branding's; null settings or an empty
    // name fall back to the branding.
    const QString server = RegSettings && !RegSettings->WebServer.isEmpty() ? RegSettings->WebServer
                                                                            : BrandingRecord().ServerHost;
    return {QStringLiteral("//Web Information"),
            SysInfoRow(QStringLiteral("Email Address"), library.GetUser().EMailAddress),
            SysInfoRow(QStringLiteral("Number of Published Public"), QString::number(published[1])),
            SysInfoRow(QStringLiteral("Number of Published Private"), QString::number(published[2])),
            SysInfoRow(QStringLiteral("Default Browser"), sources.DefaultBrowser()),
            SysInfoRow(QStringLiteral("Web Site"), BrandingRecord().WebSite + " (" + server + ")")};
}

// Needs no library, so these groups end the report in either case. A QuickTime version of 0 reads
// "Not installed"; QString::number writes 7.0 as "7".
QStringList MediaAndLibraryRows() {
    const double quickTime = GetQuickTimeVersion();
    return {QStringLiteral("//Multi-Media Information"),
            SysInfoRow(QStringLiteral("Media Player Version"), MovieEngineVersionText()),
            SysInfoRow(QStringLiteral("DirectX Version"), FFmpegVersionText()),
            SysInfoRow(QStringLiteral("QuickTime Version"),
                       quickTime > 0 ? QString::number(quickTime) : QStringLiteral("Not installed")),
            QStringLiteral("//DLL Information"),
            SysInfoRow(QStringLiteral("Polyimage Location"), TCvImageBox::PolyImageLocation()),
            SysInfoRow(QStringLiteral("Polyimage Version"), TCvImageBox::PolyimageVersion()),
            SysInfoRow(QStringLiteral("SQLite3 Location"), SQLite3DllPath),
            SysInfoRow(QStringLiteral("SQLite3 Version"), SQLite3Version)};
}

// Null until there is an album view, and the report then leaves out the library groups.
TCvIndexFile* AlbumViewLibrary() {
    return FormAlbumView ? FormAlbumView->IndexFile() : nullptr;
}

} // namespace

// Fills in functions, not values: the system is asked when a row is built, so a later showing gets
// current figures.
TSystemInfoSources TSystemInfoSources::Real() {
    TSystemInfoSources sources;
    sources.ReadText = ReadTextFile;
    sources.KernelRelease = [] { return UnameField(&utsname::release); };
    sources.Machine = [] { return UnameField(&utsname::machine); };
    sources.ProcessorCount = [] { return int(::sysconf(_SC_NPROCESSORS_ONLN)); };
    sources.HostName = [] { return ComputerName; };
    // QStorageInfo finds the file system that holds the folder, so Root is the mount point and not
    // the folder itself. bytesAvailable counts what the current user may still use, which can be
    // less than all free space.
    sources.DiskSpace = [](const QString& folder) {
        const QStorageInfo storage(folder);
        return TDiskSpace{storage.rootPath(), FormattedSizeInt(true, storage.bytesAvailable())};
    };
    sources.DefaultBrowser = [] {
        QByteArray output;
        const auto runner = MakeProcessRunner(3000);
        const int code = runner->Run(QStringLiteral("xdg-settings"),
                                     {QStringLiteral("get"), QStringLiteral("default-web-browser")}, &output);
        // A non-zero exit code gives an empty name. The output is cut to 1024 bytes before it is
        // decoded, and trimming takes off the line end the tool prints.
        return code == 0 ? QString::fromUtf8(output.left(1024)).trimmed() : QString();
    };
    return sources;
}

// The leading tab makes field 0 empty, which puts the label in field 1 and the value from field 2
// on. FillList splits by these positions, so both must change together.
QString SysInfoRow(const QString& label, const QString& value) {
    return u'\t' + label + u'\t' + value;
}

QStringList SystemInfoRows(const TSystemInfoSources& sources, const QString& libraryFolder) {
    QStringList rows{QStringLiteral("//System Information"),
                     SysInfoRow(QStringLiteral("Operating System"),
                                OsVersionText(OsRelease(sources), sources.KernelRelease())),
                     SysInfoRow(QStringLiteral("System Memory"),
                                MemoryText(sources.ReadText(QStringLiteral("/proc/meminfo"))))};
    // Guarded on its own, apart from the rows before and after it. The label is built from the
    // result, for example "Free Disk Space (/home)".
    CvGuard("Error Getting System Information 3: ", [&] {
        const TDiskSpace disk = sources.DiskSpace(libraryFolder);
        rows << SysInfoRow("Free Disk Space (" + disk.Root + ")", disk.FreeText);
    });
    rows << SysInfoRow(QStringLiteral("Number of Processors"), QString::number(sources.ProcessorCount()))
         << SysInfoRow(QStringLiteral("Processor Type"), ProcessorType(sources))
         << SysInfoRow(QStringLiteral("Hostname"), sources.HostName());
    return rows;
}

QStringList BuildSysInfoLines(const TSystemInfoSources& sources, TCvIndexFile* library) {
    return CvGuard("Error Getting System Information 4: ", [&] {
        // With no library folder the root directory stands in, so that the disk space row has a
        // file system to measure.
        const QString folder = LibraryDb ? LibraryDb->DbFolder : QString();
        QStringList lines = SystemInfoRows(sources, folder.isEmpty() ? QStringLiteral("/") : folder);
        if (library) {
            lines << ProgramRows(*library, FormMainFrm && FormMainFrm->PortableDriveMode)
                  << DatabaseRows(*library) << WebRows(*library, sources);
        }
        lines << MediaAndLibraryRows();
        return lines;
    });
}

// The tree stays empty here and is filled in showEvent, so a test can replace Sources or Library
// after construction and before showing the window.
TFormInfo::TFormInfo(QWidget* parent) : QDialog(parent), Sources(TSystemInfoSources::Real()) {
    setWindowTitle(QStringLiteral("System Information"));
    rztlSysInfo = new QTreeWidget(this);
    rztlSysInfo->setColumnCount(2);
    rztlSysInfo->setHeaderHidden(true);
    rztlSysInfo->setRootIsDecorated(false);
    rztlSysInfo->setSelectionMode(QAbstractItemView::NoSelection);
    rztlSysInfo->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    BtnCopy = new QPushButton(QStringLiteral("Copy To Clipboard"), this);
    BtnClose = new QPushButton(QStringLiteral("Close"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rztlSysInfo);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtnCopy);
    buttons->addStretch();
    buttons->addWidget(BtnClose);
    layout->addLayout(buttons);
    resize(760, 560);
    connect(BtnCopy, &QPushButton::clicked, this, &TFormInfo::CopyToClipboard);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TFormInfo::FillList() {
    rztlSysInfo->clear();
    // Lines is kept so that the clipboard gets the same report as the screen, without asking the
    // system again. A Library function that is set decides even when it returns null; the album
    // view is then not asked.
    Lines = BuildSysInfoLines(Sources, Library ? Library() : AlbumViewLibrary());
    for (const QString& line : Lines) {
        auto* item = new QTreeWidgetItem(rztlSysInfo);
        if (line.startsWith(QLatin1String("//"))) {
            // "//Web Information" becomes a bold "Web Information" across both columns. Spanning
            // works only for an item already in the tree, which the constructor call above sees
            // to.
            item->setText(0, line.mid(2));
            QFont font = item->font(0);
            font.setBold(true);
            item->setFont(0, font);
            item->setFirstColumnSpanned(true);
        } else {
            item->setText(0, line.section(u'\t', 1, 1));
            // No end index is given, so a value that contains tabs stays whole. "\tHostname\tbox"
            // splits into an empty field, "Hostname" and "box".
            item->setText(1, line.section(u'\t', 2));
        }
    }
}

void TFormInfo::CopyToClipboard() {
    QString text;
    // Copies the raw lines: headings keep their "//" and rows their tabs.
    for (const QString& line : Lines) {
        text += line + QStringLiteral("\r\n");
    }
    QApplication::clipboard()->setText(text);
}

// Filling comes first so that the window appears with its contents. The window is kept between
// showings, so the focus is put on Close anew.
void TFormInfo::showEvent(QShowEvent* event) {
    FillList();
    QDialog::showEvent(event);
    BtnClose->setFocus();
}

TFormInfo& FormInfo() {
    // A QPointer turns null when the main window deletes its child, so a later call makes a new
    // window and does not return a dangling one.
    static QPointer<TFormInfo> window;
    if (!window) {
        window = new TFormInfo(FormMainFrm);
    }
    return *window;
}

void ShowSystemInformation() {
    FormInfo().exec();
}
