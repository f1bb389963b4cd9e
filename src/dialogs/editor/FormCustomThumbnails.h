#pragma once
// TFormCustomThumbnails: the modal dialog in which the user edits one thumbnail display mode
// (cell size or its bounds, spacing, edge and shadow, text lines, indicator icons). It edits the
// program-wide settings of the mode in place and previews each change in the grid it was opened
// for; any close but OK puts the settings back as they were.
#include "Library/Utils/pict/thumbnails/ThumbnailDisplay.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class TThumbView;

class TFormCustomThumbnails : public QDialog {
    Q_OBJECT
public:
    TFormCustomThumbnails(int modeIndex, TThumbView* grid, QWidget* parent = nullptr);
    ~TFormCustomThumbnails() override;

    // The mode's program-wide settings.
    TThumbnailDisplay& Settings() const;
    const TThumbnailDisplay& Backup() const { return FBackup; }

    // Fills the controls from the settings (runs when the dialog is shown).
    void FormShow();
    void ApplyChanges();
    void BtnRestoreDefaultClick();
    void done(int result) override;

    QLabel* LblModeName = nullptr;
    QSlider* TrackHeight = nullptr;
    QSlider* TrackWidth = nullptr;
    QSlider* TrackSpacing = nullptr;
    QLabel* LblHeightCaption = nullptr;
    QLabel* LblWidthCaption = nullptr;
    QLabel* LblHeight = nullptr;
    QLabel* LblWidth = nullptr;
    QLabel* LblSpacing = nullptr;
    QCheckBox* ChkAutoSize = nullptr;
    QPushButton* BtnRestoreDefault = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
    // The check box of a setting, by its caption.
    QCheckBox* CheckBox(const QString& caption) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct TCheck {
        QCheckBox* Box;
        bool TThumbnailDisplay::*Setting;
    };
    void BuildForm();
    QCheckBox* AddCheck(class QLayout* layout, const QString& caption, bool TThumbnailDisplay::*setting);
    void TrackHeightChange(int value);
    void TrackWidthChange(int value);
    void TrackSpacingChange(int value);
    void ChkAutoSizeClick();
    void ShowAutoSizeCaptions();
    void RestoreBackup();

    int FModeIndex;
    TThumbView* FGrid;
    TThumbnailDisplay FBackup;
    bool FLoading = false;
    bool FShown = false;
    std::vector<TCheck> FChecks;
};

// Shows the dialog for the mode, previewing in the grid (may be null); true when closed with OK.
bool CustomizeThumbnails(int modeIndex, TThumbView* grid);
