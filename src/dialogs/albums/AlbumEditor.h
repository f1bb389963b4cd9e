#pragma once
// TFormAlbumProperties: the modal tool window that adds an album or shows and edits one: name,
// description, automatic keywords, album type (how it syncs), default sort, slide-show audio
// and auto-publishing. Made for one call of PromptForNewAlbum or EditAlbumProperties and freed
// afterwards; it writes nothing unless OK passes the name rules.
#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TCvAlbum;
class TCvIndexFile;

class TFormAlbumProperties : public QDialog {
    Q_OBJECT
public:
    // album nullptr: a new album, made in the library's collection when OK passes.
    TFormAlbumProperties(TCvIndexFile& library, TCvAlbum* album, bool viewOnly, QWidget* parent = nullptr);
    ~TFormAlbumProperties() override;

    // Fills the controls (runs when the dialog is shown).
    void FormShow();
    void BtnOkClick();
    void BtnSelectAudioClick();
    void BtnClearAudioClick();
    void ChkAutoPublishClick();

    // The album edited or made; nullptr for a new one until OK.
    TCvAlbum* Album() const { return FAlbum; }
    // The audio file chosen in the file dialog (start folder, filter); empty when cancelled.
    std::function<QString(const QString& filter)> SelectAudioFile;

    QLabel* LblLastModified = nullptr;
    QLineEdit* EditAlbumName = nullptr;
    QPlainTextEdit* MemoDescr = nullptr;
    QLineEdit* EditAutoKeywords = nullptr;
    QComboBox* CbAlbumType = nullptr;
    QComboBox* CbSortBy = nullptr;
    QCheckBox* ChkAscending = nullptr;
    QLineEdit* EditAudio = nullptr;
    QPushButton* BtnSelectAudio = nullptr;
    QPushButton* BtnClearAudio = nullptr;
    QCheckBox* ChkAutoPublish = nullptr;
    QRadioButton* RbPublic = nullptr;
    QRadioButton* RbPrivate = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnHelp = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildForm();
    // The name rules; false (after the box) when the name is refused.
    bool CheckName(const QString& name);
    void WriteAlbum(TCvAlbum& album, const QString& name);
    void SetPublishChoice(int webMode);

    TCvIndexFile& FLibrary;
    TCvAlbum* FAlbum;
    bool FNew;
    bool FViewOnly;
    bool FShown = false;
};

// Shows the dialog for a new album; the album made, or nullptr when cancelled. Without a library
// it raises "PromptForNewAlbum: Ndx=nil".
TCvAlbum* PromptForNewAlbum(TCvIndexFile* library);
// Shows and, unless viewOnly, edits the album; true when OK changed it. Raises
// "EditAlbumProperties: Ndx=nil" or "... Album=nil" when either is missing.
bool EditAlbumProperties(TCvIndexFile* library, TCvAlbum* album, bool viewOnly);
