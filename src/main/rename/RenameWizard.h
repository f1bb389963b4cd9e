#pragma once
// The "Batch Rename Wizard": chooses pictures of the current view's library (all, the
// selection, albums, or a filter), a destination (folder and file-name template, shown in the
// destination strip) and what to do with pictures in several albums, then renames and moves
// their files and brings the library's records along.
#include "Library/Utils/core/lists/LibList.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QWidget;
class TFormAlbumView;
class TFormBaseView;
class TFormFilenameFormatPreview;
class TPicFilter;
class TPict;
class TWizardFrame;
struct TRenameCounts;

class TFormRenameWizard : public QDialog {
    Q_OBJECT
public:
    // Raises "FormRenameWizard.FormShow (bview=nil)" without a view.
    TFormRenameWizard(TFormBaseView* view, TFormAlbumView* albumView, QWidget* parent = nullptr);
    ~TFormRenameWizard() override;

    int PictureCount() const { return FCount; }
    // The pages' buttons.
    void NextClick();
    void BackClick();
    void RecountPictures();
    void ChooseAlbums();
    void ChooseFilter();
    void StartRename();
    QString SummaryText() const;
    const TRenameCounts& Counts() const { return *FCounts; }
    void reject() override;

    TWizardFrame* Frame = nullptr;
    QStackedWidget* Pages = nullptr;
    QWidget* tsStart = nullptr;
    QWidget* tsOptions = nullptr;
    QWidget* tsProgress = nullptr;
    QRadioButton* RbAll = nullptr;
    QRadioButton* RbSelected = nullptr;
    QRadioButton* RbAlbums = nullptr;
    QRadioButton* RbFilter = nullptr;
    QLabel* LinkChooseAlbums = nullptr;
    QLabel* LinkFilter = nullptr;
    QLabel* LabelCount = nullptr;
    QWidget* PanelDest = nullptr;
    TFormFilenameFormatPreview* Preview = nullptr;
    QLabel* LinkEdit = nullptr;
    QWidget* GroupMulti = nullptr;
    QRadioButton* RbCreateLinks = nullptr;
    QRadioButton* RbFirstAlbum = nullptr;
    QCheckBox* CbRemoveLinks = nullptr;
    QCheckBox* CbRemoveBlank = nullptr;
    QLabel* LabelHeader = nullptr;
    QLabel* LabelWait = nullptr;
    QLabel* LabelCurrent = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* LabelSummary = nullptr;
    QPushButton* BtnBack = nullptr;
    QPushButton* BtnNext = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildStartPage();
    void BuildOptionsPage();
    void BuildProgressPage();
    void UpdateOptionsPage();
    void BuildSelectionFilter();
    bool PassesSelection(const TPict& pict) const;
    void LoadOptions();
    void SaveOptions();
    void RenameFiles();
    void RunRename();

    TFormBaseView* FView;
    TFormAlbumView* FAlbumView;
    std::unique_ptr<TPicFilter> FSelectionFilter;
    std::unique_ptr<TPicFilter> FUserFilter;
    TIdList FAlbumList;
    std::unique_ptr<TRenameCounts> FCounts;
    int FCount = 0;
    bool FShown = false;
};

// Shows the wizard on the main window's current view; true when it closed with OK (after a
// run). Errors are raised as "DisplayRenameWizard: " and the message.
bool DisplayRenameWizard();
