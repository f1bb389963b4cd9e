#pragma once
// TFormFilterProperties: the modal "Picture Filter Properties" dialog. It edits a picture filter
// as a list of condition rows and, in smart-album mode, the smart album that owns the filter. It
// works on a private copy and writes the caller's filter and album only when OK passes the
// checks. Made for one call of an entry routine below and freed afterwards.
#include "Library/Utils/filters/PicFilter.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QWidget;
class TCvAlbum;
class TCvDB;
class TCvIndexFile;
class TIdList;
class TScnCriteria;

// A place on the map with its zoom, as the map dialog edits it.
struct TFilterMapPosition {
    double Latitude = 0;
    double Longitude = 0;
    int Zoom = 0;
};

class TFormFilterProperties : public QDialog {
    Q_OBJECT
public:
    // target: the caller's filter (nullptr for a new smart album, whose filter OK makes); album:
    // the smart album edited, nullptr for none.
    TFormFilterProperties(TCvIndexFile& library, TPicFilter* target, TCvAlbum* album, bool newSmartAlbum,
                          bool showAllFields, QWidget* parent = nullptr);
    ~TFormFilterProperties() override;

    // Fills the controls and makes the rows (runs when the dialog is shown).
    void SetupScn();
    void BtnOkClick();
    void BtnSaveAsClick();
    void cbAnyAllChange();

    // ---- Rows ---------------------------------------------------------------------------------
    // Adds a copy of criterion (or the default caption condition) to the working filter with
    // its row; newRow offers "<Select Field>" first.
    TFilterCriteria* AddCriteria(const TFilterCriteria* copy, bool newRow);
    // Reads row back into its criterion and rebuilds it; mode 1 the field changed, 2 the
    // operation changed, 0 a plain refresh.
    void CriteriaChanged(int row, int mode);
    void RemoveCriteria(int row);
    void RerankAndRepositionCriteria();
    // Replaces smart albums chosen in an album condition by their conditions.
    void MergeAllSmartAlbums(TFilterCriteria& criterion);
    void MergeSmartAlbum(const TCvAlbum& album);

    // Row events (the row's index).
    void OnFieldChange(int row);
    void OnOperationChange(int row);
    void OnFileTypeChange(int row);
    void OnClickDate(int row, bool second);
    void OnClickKeywords(int row);
    void OnSelectFileTypes(int row);
    void OnEditAlbums(int row);
    void OnClickGps(int row);
    void OnRemoveCriteriaClick(int row);
    // What the 10 ms timers run: refresh the recorded row, remove the recorded row.
    void TimerUpdTimer();
    void TimerDeleteTimer();

    int RowCount() const { return int(FRows.size()); }
    TScnCriteria& Row(int index) const { return *FRows[std::size_t(index)]; }
    TPicFilter& WorkingCopy() { return FWorking; }
    // The smart album made by OK (new smart album or "Save as SmartAlbum"), else nullptr.
    TCvAlbum* CreatedAlbum() const { return FCreated; }
    bool SaveAs() const { return FSaveAs; }

    // What the rows open; defaults reach the program's dialogs, tests set them. Each returns
    // true on OK.
    std::function<bool(QLineEdit* edit)> EditDate;
    std::function<bool(QStringList& keywords)> SelectKeywords;
    std::function<bool(TIdList& ids)> EditAlbumIds;
    std::function<bool(QStringList& types)> SelectTypes;
    std::function<bool(TFilterMapPosition& position, const QString& caption)> GetGPSLocation;

    QWidget* PanelSmartAlbum = nullptr;
    QLineEdit* EditAlbumName = nullptr;
    QPlainTextEdit* MemoDescription = nullptr;
    QComboBox* cbDfltSort = nullptr;
    QCheckBox* ChkAscending = nullptr;
    QComboBox* cbSmartAlbumGroupBy = nullptr;
    QComboBox* cbAnyAll = nullptr;
    QPushButton* BtnAddCondition = nullptr;
    QScrollArea* ScrollCriteria = nullptr;
    QWidget* CriteriaBox = nullptr;
    QLabel* LblAllImages = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnSaveAsSmartAlbum = nullptr;
    QTimer* TimerUpd = nullptr;
    QTimer* TimerDelete = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildForm();
    bool SmartAlbumMode() const { return FNewSmartAlbum || FAlbum || FSaveAs; }
    void RemoveNonFinishedFields();
    bool ValidateFilter();
    void WriteAlbum(TCvAlbum& album);
    void ShowAllImagesLabel();
    void UpdateCriteriaBoxSize();
    // Building a row (PicFilterPropertiesRows.cpp).
    void SetupFldComboBox(TScnCriteria& row, const TFilterCriteria& criterion);
    void SetupFldOperation(TScnCriteria& row, const TFilterCriteria& criterion);
    void SetupFldOperands(TScnCriteria& row, const TFilterCriteria& criterion);
    void BuildRow(TScnCriteria& row, const TFilterCriteria& criterion);
    void ReadOperands(TScnCriteria& row, TFilterCriteria& criterion);
    int RowOf(const TScnCriteria* row) const;
    void RefreshByTimer(int row);

    TCvIndexFile& FLibrary;
    TPicFilter* FTarget;
    TCvAlbum* FAlbum;
    bool FNewSmartAlbum;
    bool FShowAllFields;
    bool FSaveAs = false;
    bool FShown = false;
    int FPanelHeight = 0;
    TCvAlbum* FCreated = nullptr;
    TPicFilter FWorking;
    std::vector<std::unique_ptr<TScnCriteria>> FRows;
    int FDeleteRow = -1;
    int FRefreshRow = -1;
};

// The dialog while an entry routine shows it (run-time controls use it as their owner).
extern TFormFilterProperties* FormFilterProperties;

// A new smart album made by OK (stamped, marked modified, its filter cleaned), or nullptr.
TCvAlbum* PromptForNewSmartAlbum(TCvIndexFile* library);
// Edits a smart album's name, description, sorting, sub-albums and conditions; true on OK.
bool EditSmartAlbumProperties(TCvIndexFile* library, TCvAlbum* album, bool showAllFields);
// Edits any filter; true on OK (callers re-apply the filter). The system filter passes
// showAllFields so that hidden fields are offered too.
bool EditPicFilterProperties(TCvIndexFile* library, TPicFilter* filter, bool showAllFields);

// Told of a smart album "Save as SmartAlbum" made, so that the album view shows it. The main
// window sets it; without one the album is only in the library's collection.
void SetAddedNewSmartAlbumHandler(std::function<void(TCvAlbum* album)> handler);
// The library database whose metadata search fields the field lists offer (loaded once a run).
void SetFilterSearchDb(std::function<TCvDB*()> db);
// The map dialog for a GPS condition; without one the condition's link is disabled.
// Whether a map is there to pick a GPS row's position from.
bool HasFilterMapLocationHandler();
void SetFilterMapLocationHandler(
    std::function<bool(TFilterMapPosition& position, const QString& caption)> handler);
