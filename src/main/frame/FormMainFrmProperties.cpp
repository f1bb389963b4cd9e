// The main window's picture property pane: what it is given of the program, when its pending
// edits are applied, and its preferences.
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/pict/Pict.h"
#include "admin/AmPrefs.h"
#include "dialogs/albums/AutoAdd.h"
#include "dialogs/properties/KeywordHistory.h"
#include "dialogs/properties/ObjectPropPicture.h"
#include "dialogs/properties/PicSelDate.h"
#include "main/baseview/BaseView.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/ObjectPropMultiPics.h"

#include <QStackedWidget>

// Creates the picture pane and gives it its callbacks. It has to run before ConnectPaneDialogs,
// ApplyPropertyChanges and the other methods here that use FormObjectPropPicture without a null
// test.
void TFormMainFrm::SetupPicturePane() {
    FormObjectPropPicture = new TFormObjectPropPicture(this);
    TFormObjectPropPicture& pane = *FormObjectPropPicture;
    // The view is looked up at each call and not once during set-up, so edits reach the view that
    // is current at that moment. When it is not a TFormBaseView, the callbacks do nothing.
    const auto currentView = [this] { return dynamic_cast<TFormBaseView*>(GetCurrentBaseView()); };
    pane.OnSaveChanges = [currentView](TPict* pict, bool writeMetadata, bool refreshSmartAlbums) {
        if (TFormBaseView* view = currentView()) {
            view->OnSavePropertyChanges(pict, writeMetadata, refreshSmartAlbums);
        }
    };
    pane.OnUserChangedSomething = [currentView](TPict* pict, bool) {
        if (TFormBaseView* view = currentView()) {
            view->RedrawThumbnail(pict);
        }
    };
    pane.IsLibraryReadOnly = [] { return LibraryDb && LibraryDb->IsReadOnly(); };
    pane.PropertiesShown = [this] { return PanelRHS->isVisible(); };
    pane.HideProperties = [this] { HideObjectProperties(); };
}

namespace {

// Gives null when there is no current view or when it is not a TFormBaseView, so the dialogs
// called with this result can receive null.
TCvIndexFile* ShownLibrary(const TFormMainFrm& frm) {
    auto* view = dynamic_cast<TFormBaseView*>(frm.GetCurrentBaseView());
    return view ? view->GetPicIndexFile() : nullptr;
}

// The panes keep keywords as comma text; the dialog takes and gives them one by one.
std::function<bool(QString&)> KeywordSelection(const std::function<TCvIndexFile*()>& library) {
    // The function is captured by value because the argument may be a temporary. It is called each
    // time the dialog opens and so gives the library shown at that time.
    return [library](QString& keywordText) {
        QStringList keywords;
        // Blanks around keywords and empty parts are dropped: "sea, , sun " gives "sea" and "sun".
        for (const QString& keyword : keywordText.split(u',')) {
            if (!keyword.trimmed().isEmpty()) {
                keywords << keyword.trimmed();
            }
        }
        // When the dialog returns false, the caller's text is left exactly as it was.
        if (!ShowKeywordHIstory(library(), keywords)) {
            return false;
        }
        keywordText = TPict::KeywordsAsString(keywords);
        return true;
    };
}

} // namespace

void TFormMainFrm::ConnectPicturePaneDialogs(TFormObjectPropPicture& pane) {
    const auto library = [this] { return ShownLibrary(*this); };
    pane.GetAutoAddAlbum = [library](TPict&) { return ::GetAutoAddAlbum(library()); };
    pane.SelectKeywords = KeywordSelection(library);
    pane.ChooseDate = [](QString& dateText, QString&) { return EditDateText(dateText); };
}

// Both panes must exist before this is called, as neither pointer is tested.
void TFormMainFrm::ConnectPaneDialogs() {
    ConnectPicturePaneDialogs(*FormObjectPropPicture);
    const auto library = [this] { return ShownLibrary(*this); };
    FMultiPane->GetAutoAddAlbum = [library] { return ::GetAutoAddAlbum(library()); };
    FMultiPane->SelectKeywords = KeywordSelection(library);
    FMultiPane->EditControlDate = [](QLineEdit& dateEdit) { return EditControlDate(&dateEdit); };
}

// Called before a library is closed. A failure in the picture pane is logged and not passed on, so
// a switch of libraries continues and the multi-picture pane still gets its turn.
void TFormMainFrm::ApplyPropertyChanges() {
    try {
        FormObjectPropPicture->ApplyChangesAndResetToNothing();
    } catch (...) {
        // The edits stay in the picture record, which the next save of the library writes.
        AddCaughtToLog(QStringLiteral("FormMainFrm.ApplyPropertyChanges: "));
    }
    // The multi-picture pane writes nothing without "Apply"; it only lets go of the pictures.
    FMultiPane->ApplyPendingEdits();
}

// The pane is filled before it is made the active one.
void TFormMainFrm::ShowPictureProperties(TPict* pict, TCvIndexFile* library) {
    FormObjectPropPicture->ShowPic(pict, library);
    SetActivePropertyForm(FormObjectPropPicture);
}

// The settings are copied on each call, but the preview height and visibility only when
// withPreview is set. Without preferences the pane keeps what it has.
void TFormMainFrm::LoadPicturePaneState(bool withPreview) {
    if (!AmPrefs) {
        return;
    }
    TObjectPropSettings& settings = FormObjectPropPicture->Settings;
    settings.AutoStartVideo = AmPrefs->AutoStartVideo;
    settings.ThumbSize = AmPrefs->ThumbSize;
    settings.WebCompress = AmPrefs->WebCompress;
    settings.ShrinkType = AmPrefs->ShrinkType;
    if (!withPreview) {
        return;
    }
    FormObjectPropPicture->SetPreviewHeight(AmPrefs->PreviewHeight);
    // The preview is switched only when its state differs from the preference.
    if (AmPrefs->ShowPreview != FormObjectPropPicture->IsPreviewVisible()) {
        AmPrefs->ShowPreview ? FormObjectPropPicture->ShowPreview() : FormObjectPropPicture->HidePreview();
    }
}

// Only updates the AmPrefs object and writes nothing to the settings database itself. AmPrefs must
// exist, unlike in LoadPicturePaneState.
void TFormMainFrm::SavePicturePaneState() {
    AmPrefs->PreviewHeight = FormObjectPropPicture->GetPreviewHeight();
    AmPrefs->ShowPreview = FormObjectPropPicture->IsPreviewVisible();
}
