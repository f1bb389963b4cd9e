#pragma once
// TFormExportWizard: takes pictures and data out of the open library in one of three modes:
// 0 picture files in a folder tree and/or a data file, 1 a static web site, 2 an upload to the
// social network. One modal dialog with a page stack addressed by page name; Next and Back
// dispatch on the page shown. It builds the export set through the export base and hands it to
// the steps (PictureExport, DataExport, HtmlExport, FacebookUpload), which never touch the library.
#include "export/discs/ExportBase.h"
#include "export/exports/ExportContext.h"
#include "export/exports/FacebookUpload.h"

#include <QImage>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class THttpRequest;
class TLoginBrowser;
class TPicDirs;
class TWizardFrame;

// What the wizard learns of the main window.
struct TExportWizardHost {
    // The pictures selected in the current view; 0 without a view.
    std::function<int()> SelectedCount;
    // Adds the criterion that admits exactly those pictures.
    std::function<void(TPicFilter& filter)> LoadSelection;
    // Chooses a folder and a data file; empty when cancelled.
    std::function<QString(const QString& start)> ChooseFolder;
    std::function<QString(const QString& start, bool xml)> ChooseDataFile;
    // A picture's stored thumbnail from the library's thumbnail database.
    std::function<QImage(TPict& pict)> LoadThumbnail;
};

class TFormExportWizard : public TFormExportBase {
    Q_OBJECT
public:
    // mode 0 folder, 1 HTML, 2 social network; viewKind 0 album view, 1 device view, 2 explorer.
    TFormExportWizard(int mode, int viewKind, TExportWizardHost host, QWidget* parent = nullptr);
    ~TFormExportWizard() override;

    int Mode() const { return FMode; }
    QString CurrentPageName() const;
    QWidget* Page(const QString& name) const;
    THttpRequest& Http() { return *FHttp; }
    TLoginBrowser* LoginBrowser() const { return FLogin; }
    int ExportedCount() const { return FContext.Exported; }
    bool Running() const { return FRunning; }

    // The opening steps (also run when the dialog first shows).
    void Open();
    void BtnNextClick();
    void BtnBackClick();
    // Cancel: during a run only the run's flag; the wizard closes once the run has returned.
    void BtnCancelClick();
    // The link labels' clicks.
    void LblSelectAlbumsClick();
    void LblFilterDescrClick();
    // The login browser's events: each completed navigation, each finished document.
    void wbFacebookNavigateComplete2(const QUrl& url);
    void wbFacebookDocumentComplete(const QUrl& url);

    // ---- Controls (named as the form names them) ----------------------------------------------
    TWizardFrame* Frame = nullptr;
    QWidget* PanelHdg = nullptr;
    QLabel* lbHdg = nullptr;
    QLabel* lbHdgText = nullptr;
    QWidget* PanelButtons = nullptr;
    QStackedWidget* NoteExport = nullptr;
    QPushButton* BtnBack = nullptr;
    QPushButton* BtnNext = nullptr;
    QPushButton* BtnCancel = nullptr;
    QRadioButton* rbExportData = nullptr;
    QRadioButton* rbExportPictsData = nullptr;
    QRadioButton* rbExportPicts = nullptr;
    QLineEdit* EditExportDest = nullptr;
    QToolButton* BtnExportDest = nullptr;
    QLineEdit* EditExportDataFname = nullptr;
    QToolButton* BtnExportFile = nullptr;
    QRadioButton* rbIndexData = nullptr;
    QRadioButton* rbData = nullptr;
    QGroupBox* rbgExport = nullptr;
    QButtonGroup* rbgExportGroup = nullptr;
    QGroupBox* rbgDup = nullptr;
    QButtonGroup* rbgDupGroup = nullptr;
    QGroupBox* gbWhat = nullptr;
    QRadioButton* rbExportAll = nullptr;
    QRadioButton* rbSelectedPicts = nullptr;
    QRadioButton* rbSelectedAlbums = nullptr;
    QLabel* LblSelectAlbums = nullptr;
    QRadioButton* rbUseFilter = nullptr;
    QLabel* LblFilterDescr = nullptr;
    QCheckBox* cbIncludeEmpty = nullptr;
    QCheckBox* cbIncludeSmart = nullptr;
    QProgressBar* Gauge = nullptr;
    QLabel* lbRequired = nullptr;
    QLabel* lbNumObjs = nullptr;
    QLabel* lbDest = nullptr;
    QLabel* lbStatus = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPlainTextEdit* MemoTasks = nullptr;
    QLabel* LbFinishHdg = nullptr;
    QLabel* lbFinishText = nullptr;
    QLabel* lbFinish = nullptr;
    QLabel* lbFinishDetail = nullptr;

    // ---- Operations of the base ---------------------------------------------------------------
    void SetupModFilter() override;
    void SetStatusText(const QString& text) override;
    void AddTaskLine(const QString& text) override;
    void SetProgress(int percent) override;
    void UpdateGauge(int count, qint64 required, qint64 capacity) override;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    QWidget* AddPage(const QString& name, QVBoxLayout*& layout);
    void BuildIntroPages();
    void BuildDestPages();
    void BuildWhatPage();
    void BuildStatusPages();
    void ShowPage(const QString& name);
    void SetHeading(const QString& heading, const QString& text);

    bool DataOnly() const;
    bool PictsOnly() const;
    QString DestFolder() const;

    void DisplayIntro();
    void DisplayDest();
    void DisplayDataOptions();
    void DisplayPictOptions();
    void DisplayExportWhat();
    void DisplayFinish();
    void DisplayFacebookLogin();
    bool DestCheckReq();
    bool DataOptionsCheckReq();
    void ChangedDataKind();
    void BtnExportDestClick();
    void BtnExportFileClick();
    void Recalc();
    bool WizardSpaceIsOk();

    void StartExport();
    void ExportData();
    void ExportHtml();
    void SendToFacebook();
    void StopExport();

    void CloseLater();

    int FMode;
    int FViewKind;
    TExportWizardHost FHost;
    bool FBusy = false;
    bool FOpened = false;
    bool FRunning = false;
    TExportContext FContext;
    std::unique_ptr<THttpRequest> FHttp;
    TLoginBrowser* FLogin = nullptr;
    TFacebookSettings FFacebook;
    // Memory only, for this run.
    QString FAccessToken;
    QString FLoginError;
};
