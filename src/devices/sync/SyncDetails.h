#pragma once
// The sync details dialog (one change index: an album tree and the thumbnails of the changed
// pictures of the selected album or sub-album, each with its change as tooltip) and the
// change details dialog of one album.
#include "main/work/ThumbFetchThread.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QStandardItemModel;
class QTreeView;
class TCvAlbum;
class TCvIndexFile;
class TPict;
class TPictList;
class TThumbView;

class TFormSyncDetails : public QDialog {
    Q_OBJECT
public:
    TFormSyncDetails(TCvIndexFile& changes, const QString& userId, QWidget* parent = nullptr);
    ~TFormSyncDetails() override;

    void DrawCurrentThumbs();
    void GetThumbnail(TPict& pict);
    void ShowChangeDetails();
    // The dialogs' thumbnail display reset to its defaults (automatic sizing) and applied to the
    // grid; every size of pmThumbSize does this.
    void ResetThumbnailDisplay();

    TCvIndexFile& Changes;
    // The open library, for thumbnails the change index lacks.
    TCvIndexFile* Library = nullptr;
    // Fetches the web side's thumbnails for the user; lives from the showing to the closing.
    std::unique_ptr<TThumbFetchThread> ThumbThread;
    QTreeView* tvAlbums = nullptr;
    QStandardItemModel* TreeModel = nullptr;
    TThumbView* ThumbViewChgs = nullptr;
    QPushButton* BtnClose = nullptr;
    // Hidden: the thumbnail size, whose every choice resets the display to automatic sizing.
    QPushButton* BtnThumbSize = nullptr;
    QMenu* pmThumbSize = nullptr;
    QAction* miSmall = nullptr;
    QAction* miMedium = nullptr;
    QAction* MiLarge = nullptr;
    QAction* miXLarge = nullptr;
    QMenu* pmAlbums = nullptr;
    // The dialog the change details open, for tests: (name, change).
    static std::function<void(const QString& name, const QString& change)>& ChangeDetailShower();

    // The changed pictures the grid shows (records of Changes).
    std::vector<TPict*> Shown;

    static constexpr int kTooltipShowMs = 200000;
    // Closing waits this long for the thumbnail thread before it is left to end by itself.
    static constexpr int kThumbThreadStopMs = 2500;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowInOrder(const TCvAlbum* album);
    void StartThumbThread();
    void StopThumbThread();

    std::unique_ptr<class TThumbViewList> FSource;
    QString FUserId;
    bool FIsShown = false;
};

// Makes the thumbnail thread of the online service, which lives on a floor this one cannot
// link; the program sets it. Unset, pictures without thumbnail stay marked as waiting.
TThumbFetchThreadMaker& SyncDetailsThumbThreadMaker();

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
