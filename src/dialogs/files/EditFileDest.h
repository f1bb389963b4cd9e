#pragma once
// The destination editor ("File Destination"): the fixed part chosen from the library's
// watch-folder tree (or, under a root folder, in a folder box that starts there), the dynamic
// part typed or built with "Add Tag", and a strip showing the result for a sample picture.
// Templates keep "\" between folder levels as stored; a typed "/" is stored as "\".
#include <QDialog>
#include <QModelIndex>
#include <QString>

#include <functional>

class QLineEdit;
class QStandardItem;
class QStandardItemModel;
class QToolButton;
class QTreeView;
class QWidget;
class TFormFilenameFormatPreview;

// What the editor needs of the album view; the main window sets it.
struct TDestinationTreeSource {
    // The album tree's watch-folder node, whose children are copied into the folder tree.
    std::function<const QStandardItem*()> WatchDirNode;
    // Starts the first scan of the watch folders when none ran yet.
    std::function<void()> CheckForFirstScan;
    // True while that first scan is queued or running on a live worker.
    std::function<bool()> FirstScanPending;
};
void SetDestinationTreeSource(TDestinationTreeSource source);

class TFormEditFileDest : public QDialog {
    Q_OBJECT
public:
    explicit TFormEditFileDest(QWidget* parent = nullptr);

    // Prepares the dialog for one call (see EditFileDestParts).
    void Prepare(const QString& fixedPart, const QString& dynamicPart, const QString& rootFolder);
    QString GetFixed() const;
    QString GetDynamic() const;
    // The tags "Add Tag" offers: caption and appended text, in menu order.
    static const std::vector<std::pair<QString, QString>>& TagMenu();
    // The path of a tree node: each level's text followed by "/".
    static QString NodePath(const QStandardItem* item);

    void OpenTree();
    void CloseTree();
    bool TreeOpen() const;
    void AppendTag(const QString& tag);

    QLineEdit* EditFixedPart = nullptr;
    QToolButton* ButtonFixedPart = nullptr;
    QWidget* PathBox = nullptr;
    QLineEdit* EditPath = nullptr;
    QToolButton* ButtonPath = nullptr;
    QTreeView* tvSelectPath = nullptr;
    QLineEdit* EditDynamic = nullptr;
    QToolButton* ButtonAddTag = nullptr;
    QWidget* PanelPreview = nullptr;
    TFormFilenameFormatPreview* Preview = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTree();
    void RefreshSample();
    void BtnOkClick();
    void NodeChosen(const QModelIndex& index);
    void BrowsePath();
    QStandardItemModel* FTreeModel = nullptr;
    QString FRootFolder;
    QString FGivenFixed;
    QModelIndex FSelectedAtOpen;
    bool FInitialising = false;
};

// The one editor of the program (made on first use).
TFormEditFileDest* FormEditFileDest();
// Prepares the editor, waits for the first watch-folder scan while it is really running, and
// shows it modally; true on OK, the result then read with GetFixed and GetDynamic.
bool EditFileDestParts(const QString& fixedPart, const QString& dynamicPart, const QString& rootFolder);
// The longest wait for the first scan, in ms (tests shorten it).
void SetFirstScanWaitLimitMs(int ms);
