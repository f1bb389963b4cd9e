#pragma once
// The contact-sheet window: pages of square thumbnails with information lines, laid out in a
// browser page and measured there (thumbnails join the first row while it fits the printable
// width, rows join the page while it fits the printable height), paged, turned, and printed
// through a second, hidden browser page. The thumbnails come from the window's own server on
// 127.0.0.1. The window owns the sheet's library from opening to closing.
#include "print/sheets/ContactSheetHtml.h"
#include "print/sheets/ThumbnailServer.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;
class TCvDB;
class TCvIndexFile;
class TWebView;

// What the window needs of the print windows above it; unset entries do nothing.
struct TContactSheetHost {
    std::function<void()> ShowPrintingMsg;
    std::function<void()> HidePrintingMsg;
    // The printer set-up dialog; true when the user confirmed.
    std::function<bool(QWidget* parent)> PrinterSetup;
    // The library's thumbnail store, for pictures whose thumbnail is not in memory.
    std::function<TCvDB*()> ThumbnailDb;
};

class TFormPrintFullScn : public QDialog {
    Q_OBJECT
public:
    TFormPrintFullScn(std::unique_ptr<TCvIndexFile> index, TContactSheetHost host, QWidget* parent = nullptr);
    ~TFormPrintFullScn() override;

    // The first preview comes this long after showing.
    int LoadDelayMs = 2000;
    // The longest a wait for the browser lasts; then the step fails.
    int WaitTimeoutMs = 20000;
    // The longest a wait for pending thumbnails lasts; then it ends as the server's error does.
    int ThumbnailTimeoutMs = 20000;

    void DisplayPreview();
    void UpdatePrinterInfo();
    void SetPortrait(bool portrait);
    bool GetPortrait();
    // "Portrait" and "Landscape": the printer turns and the sheet is measured again from page 1.
    void ChooseOrientation(bool portrait);
    void ChoosePortrait() { ChooseOrientation(true); }
    void ChooseLandscape() { ChooseOrientation(false); }
    void PrinterSetupClick();
    void PrintBtnClick();
    void PrintToCurPrinter();
    void NextPage();
    void PrevPage();
    void OptionClicked();
    TSheetOptions Options() const;

    TCvIndexFile& Index() const { return *FIndex; }
    TThumbnailServer& Server() { return FServer; }
    // What the last preview measured and shows.
    int CurPage() const { return FCurPage; }
    int TotalPages() const { return FTotalPages; }
    int Columns() const { return FColumns; }
    int RowsPerPage() const { return FRowsPerPage; }
    int PageWidth() const { return FPageWidth; }
    int PageHeight() const { return FPageHeight; }
    // True once a preview has been built (the load timer has fired).
    bool PreviewBuilt() const { return FPreviewBuilt; }
    // The rows of cells the preview page shows now, each cell's GUID text, read from the page.
    QList<QStringList> PreviewRows();
    // Runs a script in the preview page and waits for its answer.
    QVariant RunInPreview(const QString& script);

    QCheckBox* CbCaption = nullptr;
    QCheckBox* CbDate = nullptr;
    QCheckBox* CbFileName = nullptr;
    QCheckBox* CbFileSize = nullptr;
    QCheckBox* CbDimensions = nullptr;
    QCheckBox* CbComments = nullptr;
    QCheckBox* CbKeywords = nullptr;
    QCheckBox* CbAuthor = nullptr;
    QCheckBox* CbCopyright = nullptr;
    QLabel* LblPagesCaption = nullptr;
    QLabel* LblPages = nullptr;
    QPushButton* BtnPrev = nullptr;
    QPushButton* BtnNext = nullptr;
    QPushButton* BtnClose = nullptr;
    QToolButton* BtnPortrait = nullptr;
    QToolButton* BtnLandscape = nullptr;
    QToolButton* BtnPrint = nullptr;
    QToolButton* BtnSetup = nullptr;
    QToolButton* BtnHelp = nullptr;
    QToolButton* BtnCloseItem = nullptr;
    QLabel* LblPrinter = nullptr;
    QPlainTextEdit* LogView = nullptr;
    TWebView* Preview = nullptr;
    TWebView* PrintView = nullptr;
    QTimer* LoadTimer = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWindow();
    void CloseSheet();
    void Log(const QString& line);
    bool PrinterReady();
    std::optional<QImage> ReadThumbnail(const QString& pictId);
    // Waits, turning the event loop, until done() holds, the window is closing or the time is up;
    // false when the time ran out.
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs);
    QVariant RunScript(TWebView& view, const QString& script);
    void LoadPage(TWebView& view, const QString& html);
    void WaitForThumbnails(TWebView& view);
    void ShowServerError();
    int SheetHeight();
    void AddImageRow();
    void UpdatePaging();
    QString MarginsDiv();
    QString ThumbHtml(int index);

    std::unique_ptr<TCvIndexFile> FIndex;
    TContactSheetHost FHost;
    TThumbnailServer FServer;
    bool FServerFailed = false;
    bool FCancel = false;
    bool FPreviewBuilt = false;
    bool FBuilding = false;
    int FCurPage = 1;
    int FTotalPages = 1;
    int FRowIndex = 0;
    int FColumns = 0;
    int FRowsPerPage = 0;
    int FSheetHeight = 0;
    int FPageWidth = 0;
    int FPageHeight = 0;
    int FHorzMargin = 0;
    int FVertMargin = 0;
    int FHorzRatio = 1;
    int FVertRatio = 1;
};

// Shows the sheet window on the library (which it takes over) modally, with the album view's
// background work stopped meanwhile by the two callbacks.
void DisplayPrintFullScn(std::unique_ptr<TCvIndexFile> index, const TContactSheetHost& host,
                         const std::function<void()>& stopBackground,
                         const std::function<void()>& restartBackground, QWidget* parent);
