#pragma once
// TDiscWizard: what the picture-disc and archive wizards share on top of the export base: the
// heading and buttons around a page stack, the destination pages (recorder, image, folder), the
// selection page with its gauge, the progress and finish pages, the burning library and its
// completion, and the image written beside its final name and renamed only when complete.
#include "export/discs/ExportBase.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class TWizardFrame;

// What a wizard learns of the main window's views.
struct TDiscWizardHost {
    // The pictures selected in the view the wizard takes them from; 0 without a view.
    std::function<int()> SelectedCount;
    // Adds the criterion that admits exactly those pictures.
    std::function<void(TPicFilter& filter)> LoadSelection;
    // The folder explorer is the current view (its pictures need not be online).
    std::function<bool()> ExplorerIsCurrent;
    // Chooses a file to save an image to, and a folder; empty when cancelled.
    std::function<QString(const QString& start)> ChooseImageFile;
    std::function<QString(const QString& start, const QString& title)> ChooseFolder;
};

class TDiscWizard : public TFormExportBase {
    Q_OBJECT
public:
    enum TDestKind { dkRecorder = 0, dkImage = 1, dkFolder = 2 };

    TDiscWizard(TDiscWizardHost host, QWidget* parent);
    ~TDiscWizard() override;

    // ---- Controls shared by both wizards (named as the forms name them) ---------------------
    TWizardFrame* Frame = nullptr;
    QWidget* PanelHdg = nullptr;
    QLabel* lbHdg = nullptr;
    QLabel* lbHdgText = nullptr;
    QStackedWidget* Notebook = nullptr;
    QPushButton* BtnBack = nullptr;
    QPushButton* BtnNext = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnHelp = nullptr;
    QRadioButton* rbImage = nullptr;
    QRadioButton* rbRecorder = nullptr;
    QRadioButton* rbFolder = nullptr;
    QComboBox* cbDrives = nullptr;
    QComboBox* cbSpeed = nullptr;
    QLabel* stMedia = nullptr;
    QPushButton* BtnErase = nullptr;
    QLineEdit* EditISOFile = nullptr;
    QToolButton* BtnIsoFile = nullptr;
    QComboBox* cbCDSize = nullptr;
    QLineEdit* EditDestPath = nullptr;
    QToolButton* BtnSelectPath = nullptr;
    QRadioButton* rbAll = nullptr;
    QRadioButton* rbUseFilter = nullptr;
    QLabel* LblFilterDescr = nullptr;
    QRadioButton* rbSelectedPicts = nullptr;
    QRadioButton* rbSelectedAlbums = nullptr;
    QLabel* LblSelectAlbums = nullptr;
    QCheckBox* cbIncludeEmpty = nullptr;
    QCheckBox* cbIncludeSmart = nullptr;
    QProgressBar* Gauge = nullptr;
    QLabel* lbDest = nullptr;
    QLabel* lbNumObjs = nullptr;
    QLabel* lbStatus = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPlainTextEdit* MemoTasks = nullptr;
    QLabel* lbDataPanel = nullptr;
    QLabel* lbFinish = nullptr;
    QLabel* lbFinishDetail = nullptr;
    QLabel* Label14 = nullptr;
    QPlainTextEdit* MemoError = nullptr;

    TDestKind DestKind() const;
    QWidget* CurrentPage() const;
    // The page of that name ("tsIntro", ...).
    QWidget* Page(const QString& name) const;
    // A completion of the burning library (or of a folder run): always handled from the event
    // loop. success 1 when written; cancelled 1 when Cancel posted it.
    void PostBurnDone(int success, int cancelled);
    int GetCDType();
    // The image file the run writes, before it takes the name the user gave.
    QString ImageWorkName() const { return FImageWork; }

    void SetStatusText(const QString& text) override;
    void AddTaskLine(const QString& text) override;
    void SetProgress(int percent) override;
    void UpdateGauge(int count, qint64 required, qint64 capacity) override;
    void SetDataPanelText(const QString& text) override;

    // The wizard's own set-up, run once when its window first shows.
    virtual void FormActivate() = 0;
    void BtnNextClick();
    void BtnBackClick();
    virtual void BtnCancelClick() = 0;

protected:
    // ---- What each wizard gives ---------------------------------------------------------
    virtual void NextFrom(QWidget* page) = 0;
    virtual void BackFrom(QWidget* page) = 0;
    virtual void HandleBurnDone(int success, int cancelled) = 0;
    virtual bool IncludeProgramFiles() const { return false; }
    virtual QString GaugeSuffix() const { return QStringLiteral(")"); }
    // "Use filter" etc. enable their controls; the archive leaves the available filter and the
    // filter's cleaning alone.
    virtual bool ReducesAvailableForExplorer() const { return true; }
    // A folder destination is measured against the size chosen on the image page.
    virtual bool FolderUsesImageSize() const { return true; }
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

    QWidget* AddPage(const QString& name, QVBoxLayout*& layout);
    void BuildHeadingAndButtons(const QString& caption);
    void BuildIntroPage(const QString& welcome, const QString& text, const QString& isoText,
                        const QString& burnText, const QString& folderText);
    void BuildBurnPage(const QString& name);
    void BuildIsoPage(const QString& name);
    void BuildFolderPage(const QString& name, const QString& label);
    // The selection controls, laid out in the page's layout.
    void BuildSelectionControls(QVBoxLayout& layout, const QString& title);
    void BuildDataPage(const QString& name, const QString& status);
    void BuildFinishPage(const QString& name, const QString& heading, const QString& done);

    void ShowPage(const QString& name);
    void ShowHeading(bool visible);
    void Recalc();
    void SetupModFilter() override;
    void SetupBurner();
    void SaveCDSettings();
    void LoadCDSettings(bool folderFromOpt);
    // The image name checks; the question asked for a missing folder differs by wizard.
    bool CheckImageName(const QString& missingFolderQuestion);
    // An image that replaces an existing file is written beside it first (see ImageWorkName).
    void WriteImage(const QString& volume);
    // Takes the finished image to its name, or drops a failed one; the old image stays then.
    void FinishImage(bool success);
    void CancelRun();
    void SelectedPictsCaption();
    TCDBurnBaseDrive* CurrentDrive() const;
    qint64 CurrentDriveFreeBlocks() override;
    void BurnComplete(bool success);

    TDiscWizardHost FHost;
    QString FImageTarget;
    QString FImageWork;
    // The wizard that runs (from the data page until the finish page).
    bool FRunning = false;

private:
    bool FActivated = false;
};
