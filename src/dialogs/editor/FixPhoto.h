#pragma once
// TFormFixPhoto: the image editor ("Edit Image"), a maximised modal window that edits one picture
// file on one in-memory image shown by a picture viewer: automatic and manual colour fixes with a
// live preview, crop with fixed aspect ratios, red eye, blur, sharpen, soften, oil paint, rotate
// and flip, one-click filters, undo, redo and zoom. Nothing touches the file until a save.
// Created and freed by FixPhotoInEditor.
#include <QDialog>
#include <QStringList>

#include <functional>

#include <map>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QToolBar;
class QToolButton;
class TCvImageBox;
class TPicFormatInfo;
class TPicViewer;
class TRedEyeFixer;

// Opens the editor on the file and returns the name it was saved under, or an empty string when
// nothing was saved. An empty backup name means no copy of the unedited file is made (the caller
// passes one only when no backup of the picture exists yet).
QString FixPhotoInEditor(const QString& fileName, const QString& backupFileName);

// One crop aspect choice: the pair handed to the selection, first and second.
struct TCropAspect {
    const char* Caption;
    double First;
    double Second;
};
extern const TCropAspect kCropAspects[17];

class TFormFixPhoto : public QDialog {
    Q_OBJECT
public:
    explicit TFormFixPhoto(QWidget* parent = nullptr);
    ~TFormFixPhoto() override;

    void SetFiles(const QString& fileName, const QString& backupFileName);
    QString SavedFileName() const { return FSavedFileName; }
    TCvImageBox& Image();
    TPicViewer* Viewer() const { return FViewer; }
    TPicViewer* PreviewViewer() const { return FPreview; }
    TRedEyeFixer* RedEye() const { return FRedEye; }
    QString CurrentPage() const;
    double Zoom() const { return FZoom; }
    double CustomZoom() const { return FCustomZoom; }
    void SetZoom(double zoom) { FZoom = zoom; }
    bool Saved() const { return FSaved; }

    // ---- tools, undo, zoom (FixPhotoTools.cpp, FixPhotoZoom.cpp)
    int CanUndo();
    int CanRedo();
    void UndoFix();
    void RedoFix();
    void DisplayPropertyPage(const QString& page);
    void ZoomIn();
    void ZoomOut();
    void RedrawToNewScale();
    // The selection's crop and the red-eye calls of the viewer's events, for tests too.
    void OnViewerMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void OnViewerZoomSelected(const QRect& rect);
    void SetSelectRectangle(double first, double second);

    // ---- files (FixPhotoFiles.cpp)
    void Timer1Timer();
    bool ActionSaveExecute();
    bool ActionSaveAsExecute();
    // True when the window may close (asked when there are unsaved changes).
    bool OkToClose();
    // Saves with the window closing (no second close from the save); true once saved.
    bool SaveBeforeClosing();
    // The name Save As suggests.
    QString SuggestedSaveAsName() const;
    // Replaces the save dialog in tests: the chosen name, or empty for Cancel.
    std::function<QString(const QString& suggestion, const QString& filter, const QString& defaultExt)>
        RunSaveDialog;
    // The can-close check of the save dialog: true when the name may be taken.
    bool SaveDialogCanClose(const QString& name);

    // ---- controls (public for the tests and the screenshots)
    QStackedWidget* Notebook1;
    QWidget* PanelProperties;
    QWidget* PanelImageDisplay;
    QToolBar* Toolbar;
    QTimer* Timer1;
    QAction *ActionSave, *ActionSaveAs, *ActionDiscard, *ActionAutoAdjust, *ActionManualAdjust, *ActionCrop,
        *ActionFixRedEye, *ActionRotate, *ActionUndo, *ActionRedo, *ActionZoomIn, *ActionZoomOut,
        *ActionZoomToRegion, *ActionFullScreen, *ActionZoom100;
    QToolButton* BtnFilters;
    std::map<QString, QAction*> FilterItems;
    QComboBox* cbZoom;
    QComboBox* lbCropTypes;
    QPushButton *BtnAutoLevels, *BtnAutoContrast, *BtnAutoSharpen, *BtnAutoDone, *BtnAutoCancel;
    QPushButton *BtnCrop, *BtnCropCancel;
    QSlider *tbBrightness, *tbContrast, *tbSaturation, *tbHue;
    QLineEdit *EditBrightness, *EditContrast, *EditSaturation, *EditHue;
    QPushButton *BtnManualCancel, *BtnManualDone;
    QSlider* tbEdgeSensitivity;
    QLabel* LblEdge;
    QCheckBox* cbAutoSelEye;
    QLabel* LblHowToFixEyes;
    QPushButton *BtnRedEyeDone, *BtnRedEyeCancel;
    QSpinBox *EditBlur, *EditSharpen, *EditSoften, *EditRadius;
    QPushButton *BtnApplyBlur, *BtnBlurDone, *BtnBlurCancel;
    QPushButton *BtnManualSharpen, *BtnSharpenDone, *BtnSharpenCancel;
    QPushButton *BtnSoften, *BtnSoftenDone, *BtnSoftenCancel;
    QPushButton *BtnOilPaint, *BtnOilPaintDone, *BtnOilPaintCancel;
    QPushButton *BtnRotateLeft, *BtnRotateRight, *BtnFlipHoriz, *BtnFlipVert, *BtnRotateDone,
        *BtnRotateCancel;

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Runs an event handler; a failure is shown to the user and the image keeps what it has.
    void GuardedHandler(const std::function<void()>& body);

    // Layout (FixPhoto.cpp)
    void CreateActions();
    void CreateToolbar();
    QWidget* AddPage(const QString& name);
    void CreatePages();
    void CreateAutoAndEffectPages();
    void CreateManualPage();
    void CreateRedEyePage();
    void UpdateActions();

    // Tools (FixPhotoTools.cpp)
    void SaveUndoState();
    void StartCurOperation();
    void CancelCurOperation();
    void ShowSelectTool();
    void ClosePropertyPage();
    void CancelAndShowSelectTool();
    void ApplyOp(const char* prefix, bool hourglass, const std::function<void(TCvImageBox&)>& op);
    void Filter(const char* prefix, bool hourglass, const std::function<void(TCvImageBox&)>& op);
    void ActionManualAdjustExecute();
    void tbBrightnessChange();
    void EditAdjustChange(QLineEdit* edit, QSlider* slider);
    void ApplyManualAdjust(TCvImageBox& box);
    void doneMakingManualChanges();
    void BtnCancelManualColorAdjustmentClick();
    void ActionCropExecute();
    void lbCropTypesClick();
    void CropSelection();
    void ActionFixRedEyeExecute();
    void UpdateRedEyeFixerBitmap();
    void SetupRedEyeMode();
    void Rotate(double degrees, bool mirror, bool refit);
    void DisplayHourglass();
    void HideHourglass();

    // Zoom (FixPhotoZoom.cpp)
    void AdjustCustomZoomInDropDown();
    void cbZoomChange();
    void ResetZoomToFit();
    void ActionFullScreenExecute();
    void ActionZoom100Execute();
    void ActionZoomToRegionExecute();
    void StartZoom();
    void EndZoom();
    void FixCursor();
    bool ZoomToRegionOn() const;

    // Files (FixPhotoFiles.cpp)
    bool SaveBackup();
    bool SaveTo(const QString& target, int format);

    TPicViewer* FViewer = nullptr;
    TPicViewer* FPreview = nullptr;
    TRedEyeFixer* FRedEye = nullptr;
    std::map<QString, int> FPages;
    QStringList FZoomItems;
    std::vector<int> FZoomPercents;

    QString FFileName;
    QString FBackupFileName;
    QString FSavedFileName;
    int FImageFormat = 4;
    TPicFormatInfo* FFormatInfo = nullptr;
    bool FSaved = false;
    int FStartDepth = 0;
    double FZoom = 1.0;
    double FCustomZoom = 1.0;
    int FLastBrightness = 0, FLastContrast = 0, FLastSaturation = 0, FLastHue = 0;
    bool FClosing = false;
};
