#pragma once
// The sync details dialog (one change index: an album tree and the thumbnails of the changed
// pictures of the selected album or sub-album, each with its change as tooltip) and the
// change details dialog of one album.
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QStandardItemModel;
class QTreeView;
class TCvIndexFile;
class TPict;
class TPictList;
class TThumbView;

// Thumbnails of pictures that neither change index nor library has come from the online
// service for its user; a device sync has no user, so nothing is asked for.
class TDetailsThumbSource {
public:
    explicit TDetailsThumbSource(const QString& userId) : UserId(userId) {}
    // Queues the picture; false when nothing will come for it.
    bool GetThumbnail(TPict& pict);
    void Stop() {}
    const QString UserId;
    int Requested = 0;
};

class TFormSyncDetails : public QDialog {
    Q_OBJECT
public:
    TFormSyncDetails(TCvIndexFile& changes, const QString& userId, QWidget* parent = nullptr);
    ~TFormSyncDetails() override;

    void DrawCurrentThumbs();
    void GetThumbnail(TPict& pict);
    void ShowChangeDetails();

    TCvIndexFile& Changes;
    // The open library, for thumbnails the change index lacks.
    TCvIndexFile* Library = nullptr;
    std::unique_ptr<TDetailsThumbSource> ThumbSource;
    QTreeView* tvAlbums = nullptr;
    QStandardItemModel* TreeModel = nullptr;
    TThumbView* ThumbViewChgs = nullptr;
    QPushButton* BtnClose = nullptr;
    QMenu* pmAlbums = nullptr;
    // The dialog the change details open, for tests: (name, change).
    static std::function<void(const QString& name, const QString& change)>& ChangeDetailShower();

    // The changed pictures the grid shows (records of Changes).
    std::vector<TPict*> Shown;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<class TThumbViewList> FSource;
    bool FIsShown = false;
};

class TFormChgDetail : public QDialog {
    Q_OBJECT
public:
    TFormChgDetail(const QString& name, const QString& change, QWidget* parent = nullptr);
    QLabel* LblName = nullptr;
    QLabel* LblChg = nullptr;
    QPushButton* Button1 = nullptr;
};

void ShowSyncDetails(TCvIndexFile& changes, const QString& caption, const QString& userId,
                     TCvIndexFile* library = nullptr, QWidget* parent = nullptr);
void ShowChgDetail(const QString& name, const QString& change, QWidget* parent = nullptr);
