#pragma once
// The contact-sheet wizard ("Print Contact Sheet"): the user picks what goes on the sheet (all
// pictures, a filter, the view's selection or chosen albums); Preview hands a library holding only
// those pictures, with the albums that lead to them, to the sheet window. The wizard owns that
// library until Preview hands it over.
#include "print/sheets/SheetSelection.h"

#include "Library/Utils/filters/FilterCriteria.h"
#include "Library/Utils/filters/PicFilter.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QRadioButton;
class TCvIndexFile;

// What the wizard needs of the program around it.
struct TPrintWizardHost {
    // The album view's library (read only).
    TCvIndexFile* Source = nullptr;
    // The pictures selected in the view now shown, and adding "one of them" to a filter.
    std::function<int()> SelectedCount;
    std::function<void(TPicFilter& filter)> AddSelectedPictures;
    // The filter editor and the album chooser; true when the user confirmed.
    std::function<bool(TPicFilter& filter)> EditFilter;
    std::function<bool(TFilterCriteria& albums)> ChooseAlbums;
    // Opens the sheet window on the library, which it takes over; returns when it has closed.
    std::function<void(std::unique_ptr<TCvIndexFile> sheet)> ShowSheet;
};

class TFormPrintWizard : public QDialog {
    Q_OBJECT
public:
    explicit TFormPrintWizard(TPrintWizardHost host, QWidget* parent = nullptr);
    ~TFormPrintWizard() override;

    void FormActivate();
    void SetupModFilter();
    void BtnPreviewClick();
    void BtnCancelClick();
    void LblFilterDescrClick();
    void LblSelectAlbumsClick();
    TSheetChoice Choice() const;

    // The library the sheet would print now (nullptr once handed over).
    TCvIndexFile* Target() const { return FTarget.get(); }
    const TPicFilter& UserFilter() const { return FUserFilter; }
    TFilterCriteria& AlbumCriterion() { return FAlbumCriterion; }
    bool Cancelled() const { return FCancelled; }

    QRadioButton* RbAll = nullptr;
    QRadioButton* RbFilter = nullptr;
    QRadioButton* RbSelectedPics = nullptr;
    QRadioButton* RbSelectedAlbums = nullptr;
    QLabel* LblFilterDescr = nullptr;
    QLabel* LblSelectAlbums = nullptr;
    QPushButton* BtnPreview = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildWindow();
    // Runs an event's work, with the routine's prefix unless it adds its own; a failure is logged
    // and shown, as an event has no caller to raise to.
    void Guarded(const char* prefix, const std::function<void()>& body);

    TPrintWizardHost FHost;
    TPicFilter FUserFilter;
    TFilterCriteria FAlbumCriterion;
    TPicFilter FSelection;
    std::unique_ptr<TCvIndexFile> FTarget;
    bool FCancelled = false;
    bool FActivated = false;
};

// Saves the album view's pending changes and stops its background work (saveAndStop), shows the
// wizard modally, and restarts the background work afterwards, also when showing fails.
void DisplayPrintWizard(const TPrintWizardHost& host, const std::function<void()>& saveAndStop,
                        const std::function<void()>& restart, QWidget* parent);
