#pragma once
// TFormAutoAdd: the modal question asked when the user publishes pictures that belong to no
// album: which album (plain, and not one that never syncs to the web) they should join. Made
// for one call of GetAutoAddAlbum and freed afterwards.
#include <QDialog>

class QListWidget;
class QPushButton;
class TCvAlbum;
class TCvIndexFile;

class TFormAutoAdd : public QDialog {
    Q_OBJECT
public:
    explicit TFormAutoAdd(TCvIndexFile& library, QWidget* parent = nullptr);
    ~TFormAutoAdd() override;

    void LoadAlbumList();
    // The album of the selected entry, or nullptr.
    TCvAlbum* GetSelectedAlbum() const;

    QListWidget* ListAlbums = nullptr;
    QPushButton* BtnAddToAlbum = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    TCvIndexFile& FLibrary;
};

// The album chosen, or nullptr when cancelled, when nothing was chosen, or when the library has
// no album (then after the error box).
TCvAlbum* GetAutoAddAlbum(TCvIndexFile* library);
