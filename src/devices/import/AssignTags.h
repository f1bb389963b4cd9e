#pragma once
// Gives a set of pictures the same keywords, author, copyright and albums in one step; after a
// scan it first asks whether to scan more, stop, or stop and tag what was acquired.
#include "Library/Utils/core/lists/LibList.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class TFormAlbumView;
class TLibraryPrompter;
class TPict;

class TFormAssignTags : public QDialog {
    Q_OBJECT
public:
    TFormAssignTags(TFormAlbumView& albumView, TLibraryPrompter& prompter, QWidget* parent = nullptr);

    void FormShow();
    void BtnOkClick();
    void LblSelectKeywordsClick();
    void LblSelectAlbumsClick();
    // The metadata step shared with the import run.
    void AddMetadata(TPict& pict);

    TFormAlbumView& AlbumView;
    TLibraryPrompter& Prompter;
    std::vector<TPict*> Picts;
    bool AskOption = false;
    bool Assigned = false;
    bool ScanMore = false;
    TIdList GroupIds;

    QStackedWidget* nbPostScanWizard = nullptr;
    QWidget* pcSelectTags = nullptr;
    QWidget* tsSelectOption = nullptr;
    QCheckBox* cbAddKeywords = nullptr;
    QLineEdit* EditAddKeywords = nullptr;
    QLabel* LblSelectKeywords = nullptr;
    QCheckBox* cbAssignAuthor = nullptr;
    QLineEdit* EditAuthor = nullptr;
    QCheckBox* cbAssignCopyright = nullptr;
    QLineEdit* EditCopyright = nullptr;
    QCheckBox* cbAddToAlbums = nullptr;
    QLineEdit* EditSelAlbums = nullptr;
    QLabel* LblSelectAlbums = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* BtnScanMore = nullptr;
    QPushButton* BtnDone = nullptr;
    QPushButton* BtnDoneAndAssign = nullptr;
};

// Shows the dialog for the pictures; true only when it ends with OK: then ScanMore when the
// option was asked, else whether tags were assigned.
bool AssignTagsToPics(TFormAlbumView& albumView, TLibraryPrompter& prompter, bool askOption,
                      const std::vector<TPict*>& picts, QWidget* parent);

// The open dialog while one is shown (tests drive it), else nullptr.
TFormAssignTags* FormAssignTags();
