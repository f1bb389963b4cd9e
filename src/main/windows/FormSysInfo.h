#pragma once
// The "System Information" window: a report of this computer, the program, the open library,
// its web account, the media layers and the libraries loaded, in groups. It is filled anew on
// every showing and can be copied to the clipboard. Made on first use and kept.
#include <QDialog>
#include <QStringList>

#include <functional>

class QPushButton;
class QTreeWidget;
class TCvIndexFile;

// The file system that holds a folder: where it is mounted and its free space as text.
struct TDiskSpace {
    QString Root;
    QString FreeText;
};

// Where the rows about this computer come from; tests give fixture texts.
struct TSystemInfoSources {
    // A text file such as /etc/os-release or /proc/meminfo; empty when it cannot be read.
    std::function<QString(const QString& path)> ReadText;
    std::function<QString()> KernelRelease;
    // The machine's architecture name (uname), for processors /proc/cpuinfo does not name.
    std::function<QString()> Machine;
    std::function<int()> ProcessorCount;
    std::function<QString()> HostName;
    std::function<TDiskSpace(const QString& folder)> DiskSpace;
    // The desktop's default browser (its .desktop name); empty when unknown.
    std::function<QString()> DefaultBrowser;

    static TSystemInfoSources Real();
};

// One line of the report: a tab, the label, a tab and the value. Group headings start "//".
QString SysInfoRow(const QString& label, const QString& value);
// The "//System Information" group for a library in libraryFolder.
QStringList SystemInfoRows(const TSystemInfoSources& sources, const QString& libraryFolder);
// The whole report over the open library (null: no library rows).
QStringList BuildSysInfoLines(const TSystemInfoSources& sources, TCvIndexFile* library);

class TFormInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFormInfo(QWidget* parent = nullptr);

    // Clears the list and fills it with the report.
    void FillList();
    // Every line of the report, each followed by CR LF, onto the clipboard.
    void CopyToClipboard();

    QTreeWidget* rztlSysInfo;
    QPushButton* BtnCopy;
    QPushButton* BtnClose;
    // The report's lines as last filled.
    QStringList Lines;
    TSystemInfoSources Sources;
    // The open library; unset means the album view's.
    std::function<TCvIndexFile*()> Library;

protected:
    void showEvent(QShowEvent* event) override;
};

// The window, made on first use (a child of the main window) and kept.
TFormInfo& FormInfo();
// Shows the System Information window modally (the "System Information" command and About's Info).
void ShowSystemInformation();
