#pragma once
// The print preview: the current printer's paper at a chosen zoom with the selected pictures
// placed by a layout; portrait or landscape, crop or fit, rotate, dragging a picture's crop,
// printer set-up, and printing one page. Made, filled and shown by PrintPictures; it owns its
// layout manager and picture list, while the printer and its choices are program-wide.
#include "print/layout/PrintPage.h"

#include <QDialog>
#include <QWidget>

#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QScrollArea;
class QToolButton;
class TCvDB;
class THttpRequest;
class TLayoutManager;
class TPrintPictureList;
class TFormPrintPreview;

// The page of the preview; its paint and mouse events belong to the window.
class TPreviewPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewPaintBox(TFormPrintPreview& form);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    TFormPrintPreview& FForm;
};

class TFormPrintPreview : public QDialog, public TPrintPage {
    Q_OBJECT
public:
    explicit TFormPrintPreview(QWidget* parent = nullptr);
    ~TFormPrintPreview() override;

    void Init(TCvDB* db);
    void AddPicture(const QString& fileName);
    // Loads the pictures and shows the window modally.
    void Display();
    void LoadPictures();

    // The page's answers to its layouts.
    double PaperWidth() override;
    double PaperHeight() override;
    bool GetPortrait() override;
    double Zoom() override;
    bool CropToFit() override;
    QString PaperName() override;
    bool PrinterPrinting() override;
    int PhysicalOffsetX() override;
    int PhysicalOffsetY() override;

    bool ValidPrinter();
    bool PrinterReady();
    void SetPortrait(bool portrait);
    void SetPortraitLandscape();
    void ChooseOrientation(bool portrait);
    void AddPrintOptions();
    void LayoutChanged();
    void UpdatePrinterCaption();
    void InvalidatePreview();
    void PrinterSetupClick();
    void PrintButtonClick();
    void PrintToCurPrinter();
    void CropClick();
    void RotateClick();

    // The paint box's events.
    void PaintPage(QPainter& painter);
    void PaintBoxMouseDown(int x, int y);
    void PaintBoxMouseUp();
    void PaintBoxMouseMove(int x, int y);

    TLayoutManager* Layouts() const { return FLayouts.get(); }
    TPrintPictureList* Pictures() const { return FPictures.get(); }
    // Documents printed in this run; it numbers the print jobs.
    static int PrintCount();

    QToolButton* BtnPrint = nullptr;
    QToolButton* BtnCrop = nullptr;
    QToolButton* BtnRotate = nullptr;
    QAction* ActRotate = nullptr;
    QComboBox* CbZoom = nullptr;
    QComboBox* CbLayout = nullptr;
    QToolButton* BtnHelp = nullptr;
    QToolButton* BtnClose = nullptr;
    QToolButton* BtnPortrait = nullptr;
    QToolButton* BtnLandscape = nullptr;
    QToolButton* BtnSetup = nullptr;
    QLabel* LblPrinter = nullptr;
    QScrollArea* ScrollBox = nullptr;
    TPreviewPaintBox* PaintBox = nullptr;
    QFrame* ProgressPanel = nullptr;
    QLabel* LblProgress = nullptr;
    QProgressBar* ProgressBar = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWindow();
    void RepaintAll();
    void ShowProgress(const QString& text);
    QSize PageSizePixels();

    std::unique_ptr<THttpRequest> FHttp;
    std::unique_ptr<TLayoutManager> FLayouts;
    std::unique_ptr<TPrintPictureList> FPictures;
    bool FMouseDown = false;
    int FLastX = 0;
    int FLastY = 0;
    QString FCookieValue;
};

// Opens the preview on the files (local paths or web addresses) over the open library's layouts.
void PrintPictures(const QStringList& files, TCvDB* db, QWidget* parent);
