// The System pages of the preferences dialog: Tools (with the external tools), CD/DVD, Screen
// Saver and RAW Support.
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/PictureModule.h"
#include "admin/FormPrefs.h"
#include "admin/FormPrefsParts.h"
#include "admin/PictureToolEditor.h"
#include "dialogs/DialogServices.h"
#include "imaging/LibImageBox.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTreeView>

using namespace prefsparts;

// ListTools and CbEditorTool both list Tools in its own order, so a row or index in either is also
// a position in Tools. The handlers below rely on this. Both start empty and are filled by
// RefreshToolLists.
QWidget* TFormPrefs::BuildTools() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    QVBoxLayout* editor = Group(layout, QStringLiteral("Image editor"));
    CbFixCompress = Combo(JpegQualities());
    RbBuiltInEditor = new QRadioButton(QStringLiteral("Use built-in editor"));
    editor->addWidget(RbBuiltInEditor);
    LblCompression = Row(editor, QStringLiteral("Compression"), CbFixCompress);
    RbExternalEditor = new QRadioButton(QStringLiteral("Use external tool for editing"));
    editor->addWidget(RbExternalEditor);
    CbEditorTool = new QComboBox;
    LblEditorTool = Row(editor, QStringLiteral("Tool"), CbEditorTool);
    QVBoxLayout* tools = Group(layout, QStringLiteral("External Tools"));
    ListTools = new QListWidget;
    auto* row = new QHBoxLayout;
    row->addWidget(ListTools, 1);
    auto* buttons = new QVBoxLayout;
    BtnAddTool = new QPushButton(QStringLiteral("Add"));
    BtnEditTool = new QPushButton(QStringLiteral("Edit"));
    BtnRemoveTool = new QPushButton(QStringLiteral("Remove"));
    BtnToolUp = new QPushButton(QStringLiteral("Up"));
    BtnToolDown = new QPushButton(QStringLiteral("Down"));
    for (QPushButton* button : {BtnAddTool, BtnEditTool, BtnRemoveTool, BtnToolUp, BtnToolDown}) {
        buttons->addWidget(button);
    }
    buttons->addStretch();
    row->addLayout(buttons);
    tools->addLayout(row);
    connect(BtnAddTool, &QPushButton::clicked, this, &TFormPrefs::BtnAddToolClick);
    connect(BtnEditTool, &QPushButton::clicked, this, &TFormPrefs::BtnEditToolClick);
    // A double click runs the same handler as Edit, which takes the tool from the current row and
    // ignores the clicked item.
    connect(ListTools, &QListWidget::itemDoubleClicked, this, &TFormPrefs::BtnEditToolClick);
    connect(BtnRemoveTool, &QPushButton::clicked, this, &TFormPrefs::BtnRemoveToolClick);
    connect(BtnToolUp, &QPushButton::clicked, this, [this] { MoveTool(-1); });
    connect(BtnToolDown, &QPushButton::clicked, this, [this] { MoveTool(1); });
    connect(ListTools, &QListWidget::currentRowChanged, this, &TFormPrefs::SetupToolButtons);
    // Must come after the list and the buttons exist. With an empty list it leaves only Add
    // enabled.
    SetupToolButtons();
    return page;
}

// The digit in each button's name is the BurningLibrary value it stands for. The screen order is
// 0, 2, 1, so the value cannot be taken from the position.
QWidget* TFormPrefs::BuildCdDvd() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    QVBoxLayout* compat = Group(layout, QStringLiteral("Compatibility"));
    // Every back end writes through libburn and libisofs, and every image is ISO 9660.
    RbBurn0 = new QRadioButton(QStringLiteral("Use Nero (libburn; disc images in the .iso format)"));
    RbBurn2 =
        new QRadioButton(QStringLiteral("Use CD/DVD Writer Pro (libburn; disc images in the .iso format)"));
    RbBurn1 = new QRadioButton(
        QStringLiteral("Use Binary Magics (libburn and libisofs; disc images in the .iso format)"));
    for (QRadioButton* button : {RbBurn0, RbBurn2, RbBurn1}) {
        compat->addWidget(button);
    }
    layout->addStretch();
    return page;
}

// The tree is left empty here. FillScreenSaverTree fills it from the library and selects the
// stored group.
QWidget* TFormPrefs::BuildScreenSaver() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    LblScnNote = new QLabel(
        QStringLiteral("To enable the screen saver, you must choose the <Tag=Product> Screen Saver "
                       "from the Screen Display Properties."));
    // Without this, QLabel guesses the format and could take the words in angle brackets for
    // markup and hide them.
    LblScnNote->setTextFormat(Qt::PlainText);
    LblScnNote->setWordWrap(true);
    layout->addWidget(LblScnNote);
    layout->addWidget(
        new QLabel(QStringLiteral("Select the Album or Group to control which pictures display.")));
    // A view does not own its model, so the dialog is made the parent and deletes it.
    TreeModel = new QStandardItemModel(this);
    TreeAlbums = new QTreeView;
    TreeAlbums->setHeaderHidden(true);
    TreeAlbums->setModel(TreeModel);
    layout->addWidget(TreeAlbums, 1);
    QVBoxLayout* trans = Group(layout, QStringLiteral("Transition Effects"));
    ChkScnTrans = Check(trans, QStringLiteral("Use Transitions"));
    CbScnEffect = Combo(TransitionEffects());
    LblScnEffect = Row(trans, QStringLiteral("Effect"), CbScnEffect);
    SpinScnTransDelay = Spin(0, 100);
    LblScnTransDelay = Row(trans, QStringLiteral("Delay"), SpinScnTransDelay);
    trans->addWidget(new QLabel(QStringLiteral("(0 = fastest)")));
    QVBoxLayout* show = Group(layout, QStringLiteral("Display Options"));
    SpinScnDelay = Spin(1, 999);
    Row(show, QStringLiteral("Delay (secs.)"), SpinScnDelay);
    ChkScnRandom = Check(show, QStringLiteral("Display in random order"));
    // Has to follow setModel, which creates the selection model. Setting another model later would
    // replace it and lose this connection; FillScreenSaverTree therefore empties and refills the
    // same model.
    connect(TreeAlbums->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TFormPrefs::TreeSelectionChanged);
    return page;
}

QWidget* TFormPrefs::BuildRaw() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    BtnScanCodecs = new QPushButton(QStringLiteral("Click here to scan your system for installed codecs."));
    BtnScanCodecs->setFlat(true);
    layout->addWidget(BtnScanCodecs);
    ChkCanonJpeg = Check(layout, QStringLiteral("Display Canon CRW using JPEG"));
    ChkNikonSdk = Check(layout, QStringLiteral("Use Nikon SDK for NEF"));
    // No such SDK exists on this system.
    ChkNikonSdk->setEnabled(false);
    ChkWic = Check(layout,
                   QStringLiteral("Use the extra codecs (libvips, LibRaw, FFmpeg) for these file extensions "
                                  "(separate with commas)"));
    EditWicExt = new QLineEdit;
    layout->addWidget(EditWicExt);
    layout->addStretch();
    // setChecked emits toggled but not clicked, so the handler connected below does not run and
    // the restart notice is asked for here.
    connect(BtnScanCodecs, &QPushButton::clicked, this, [this] {
        ScanForCodecs();
        if (!EditWicExt->text().isEmpty()) {
            ChkWic->setChecked(true);
            WicCheckReleased();
        }
    });
    // Uses clicked, not toggled, so that only the user's own action starts a scan or the restart
    // notice. ShowSystemPages can then set the box from the stored settings without a message
    // appearing.
    connect(ChkWic, &QCheckBox::clicked, this, [this] {
        WicCheckClicked();
        WicCheckReleased();
    });
    return page;
}

// ---- Tools ------------------------------------------------------------------------------------

void TFormPrefs::RefreshToolLists(int selected) {
    // Read before the lists are cleared, since clearing the combo box loses its selection. With
    // the built-in editor chosen there is no tool to remember, hence -1.
    const int editor = RbExternalEditor->isChecked() ? CbEditorTool->currentIndex() : -1;
    ListTools->clear();
    CbEditorTool->clear();
    for (int i = 0; i < Tools.GetCount(); ++i) {
        ListTools->addItem(Tools.GetTool(i)->GetDisplayName());
        CbEditorTool->addItem(Tools.GetTool(i)->GetDisplayName());
    }
    ListTools->setCurrentRow(selected);
    // Needed even for -1, because an empty QComboBox selects its first item by itself when one is
    // added. The choice is restored by position only, so callers that remove or move tools must
    // set the right index afterwards.
    CbEditorTool->setCurrentIndex(editor >= 0 && editor < Tools.GetCount() ? editor : -1);
    SetupToolButtons();
}

// The buttons that act on the chosen tool work only while one is chosen, and only where it can move.
void TFormPrefs::SetupToolButtons() {
    // currentRow is -1 when nothing is chosen. With three tools and row 2 chosen, Up is enabled
    // and Down is not.
    const int row = ListTools->currentRow();
    const bool chosen = row >= 0 && row < ListTools->count();
    BtnEditTool->setEnabled(chosen);
    BtnRemoveTool->setEnabled(chosen);
    BtnToolUp->setEnabled(chosen && row > 0);
    BtnToolDown->setEnabled(chosen && row < ListTools->count() - 1);
}

// The new tool is a local object until the user accepts it, so cancelling leaves Tools and the
// lists as they were.
void TFormPrefs::BtnAddToolClick() {
    CvGuard("FormPrefs.BtnAddToolClick: ", [&] {
        TPictureTool tool;
        if (!EditTool(tool, Tools, this)) {
            return;
        }
        // The id is made before the tool is recorded in FConfirmedTools and added to Tools, so
        // both hold the same one.
        NewGuid(tool.ToolId);
        FConfirmedTools.insert(GuidToString(tool.ToolId));
        const int index = Tools.Add(tool);
        RefreshToolLists(index);
        SetupEnabledFlds();
    });
}

void TFormPrefs::BtnEditToolClick() {
    CvGuard("FormPrefs.BtnEditToolClick: ", [&] {
        const int index = ListTools->currentRow();
        TPictureTool* tool = Tools.GetTool(index);
        // A null tool means that no valid row is chosen. EditTool works directly on the entry that
        // GetTool returned, and nothing is copied back afterwards.
        if (!tool || !EditTool(*tool, Tools, this)) {
            return;
        }
        FConfirmedTools.insert(GuidToString(tool->ToolId));
        // The name may have changed, so both lists are rebuilt. Positions have not changed, so the
        // editor choice that RefreshToolLists restores is still right.
        RefreshToolLists(index);
    });
}

// Besides deleting the tool, keeps the external editor choice on the tool it named, as that choice
// is held only as a position.
void TFormPrefs::BtnRemoveToolClick() {
    CvGuard("FormPrefs.BtnRemoveToolClick: ", [&] {
        const int index = ListTools->currentRow();
        if (!Tools.GetTool(index)) {
            return;
        }
        // Must be read before the deletion and the refresh, while the index still matches the old
        // order.
        int editor = RbExternalEditor->isChecked() ? CbEditorTool->currentIndex() : -1;
        Tools.Delete(index);
        if (editor == index) {
            // The editor itself was removed, so the choice falls back to the built-in one.
            RbBuiltInEditor->setChecked(true);
            editor = -1;
        } else if (editor > index) {
            // Tools after the removed one move up by one place. With A, B, C and C as editor at 2,
            // removing A gives 1, which is still C.
            --editor;
        }
        // Selects the tool that took the removed one's place, or the new last one: removing row 2
        // of three selects row 1. Removing the only tool gives -1, no selection.
        RefreshToolLists(std::min(index, Tools.GetCount() - 1));
        // Must follow the refresh, which knows only the old position. In the example with C, it
        // finds 2 out of range for two tools and selects nothing; this line then sets 1.
        CbEditorTool->setCurrentIndex(editor);
        SetupEnabledFlds();
    });
}

// Moves the chosen tool by one place; the buttons pass -1 for up and 1 for down. The editor
// correction below treats the move as a swap of two neighbours, so it would not hold for larger
// steps.
void TFormPrefs::MoveTool(int delta) {
    CvGuard(delta < 0 ? "FormPrefs.BtnToolUpClick: " : "FormPrefs.BtnToolDownClick: ", [&] {
        const int index = ListTools->currentRow();
        const int target = index + delta;
        // Checking the target as well stops a move past either end of the list.
        if (!Tools.GetTool(index) || !Tools.GetTool(target)) {
            return;
        }
        int editor = RbExternalEditor->isChecked() ? CbEditorTool->currentIndex() : -1;
        Tools.Move(index, delta);
        // The editor choice follows the tool it named.
        if (editor == index) {
            editor = target;
        } else if (editor == target) {
            // The editor was the neighbour that gave way. With B as editor at 1, moving A down
            // from 0 to 1 puts B at 0, and the choice follows it.
            editor = index;
        }
        RefreshToolLists(target);
        // Set after the refresh, which would otherwise leave the old position selected and so name
        // the other tool.
        CbEditorTool->setCurrentIndex(editor);
    });
}

// ---- Screen saver -----------------------------------------------------------------------------

namespace {
// Smart sub-albums are made for one value (a date, a rating, a keyword, ...) and made again on
// each refresh: the screen saver keeps their album's root and the value, not the sub-album. The
// sub-album of root made for value, found again from them.
TCvGroup* SmartGroupWithValue(TCvGroup& root, const QString& value) {
    std::vector<TCvGroup*> groups;
    root.GenerateGroupList(groups);
    for (TCvGroup* group : groups) {
        // The first match is taken. If the album no longer has a sub-album for the value, the
        // result is null and FillScreenSaverTree looks for the root itself.
        if (group->IsSmartGroup() && group->GetSmartVal() == value) {
            return group;
        }
    }
    return nullptr;
}
} // namespace

// Rebuilds the tree from the library and selects the group held in ScnGroupId and ScnSmartValue.
// Selecting an item runs TreeSelectionChanged, which writes those same two members, so the order
// of the steps matters.
void TFormPrefs::FillScreenSaverTree() {
    CvGuard("FormPrefs.tsScreenSaverShow: ", [&] {
        SpinScnDelay->setFocus();
        TreeModel->clear();
        TCvIndexFile* library = PrefsHost().Library ? PrefsHost().Library() : nullptr;
        // Without a library the tree stays empty and the stored choice is left as it is.
        if (!library) {
            return;
        }
        // Copies are taken before the tree is filled, because a change of the current item makes
        // TreeSelectionChanged overwrite both members.
        const TGUID wantedId = ScnGroupId;
        const QString wantedValue = ScnSmartValue;
        TCvAlbums& albums = library->GetAlbums();
        albums.RefreshTreeView(*TreeModel, kTreeShowAllAlbums | kTreeShowPlainAlbums, true, nullptr);
        // For a smart album the stored id is that of its root, so the node to select is found
        // through the value. In other cases, or when no sub-album matches, the stored id itself is
        // looked for.
        TGUID nodeId = wantedId;
        if (TCvGroup* group = albums.FindGroupById(wantedId);
            group && group->Album() && group->Album()->is_smart && !wantedValue.isEmpty()) {
            if (TCvGroup* smart = SmartGroupWithValue(*group, wantedValue)) {
                nodeId = smart->Id;
            }
        }
        QStandardItem* found = nullptr;
        if (wantedId != NullGuid) {
            found = FindTreeItem(TreeModel->invisibleRootItem(), [&](const QStandardItem& item) {
                const TCvTreeObj* data = TreeObjOf(&item);
                return data && data->Guid == nodeId;
            });
        } else if (TreeModel->rowCount() > 0) {
            // With nothing stored, the first top-level row is selected. That runs
            // TreeSelectionChanged, so the row becomes the choice that Apply saves.
            found = TreeModel->item(0);
        }
        if (TreeModel->rowCount() > 0) {
            TreeAlbums->expand(TreeModel->index(0, 0));
        }
        if (found) {
            TreeAlbums->setCurrentIndex(found->index());
        }
        // A group the tree does not show stays chosen until the user picks another.
        ScnGroupId = found || wantedId == NullGuid ? ScnGroupId : wantedId;
        // The condition groups as (found or no stored id). In that case the members keep what
        // TreeSelectionChanged may have set; otherwise the copies made at the start are put back.
        ScnSmartValue = found || wantedId == NullGuid ? ScnSmartValue : wantedValue;
    });
}

// Turns the current tree item into the pair of id and value that ApplySystemPages saves.
// FillScreenSaverTree makes the reverse step.
void TFormPrefs::TreeSelectionChanged() {
    CvGuard("FormPrefs.tvAlbumsChange: ", [&] {
        const QStandardItem* item = TreeModel->itemFromIndex(TreeAlbums->currentIndex());
        const TCvTreeObj* data = item ? TreeObjOf(item) : nullptr;
        TCvIndexFile* library = PrefsHost().Library ? PrefsHost().Library() : nullptr;
        TCvGroup* group = data && library ? library->GetAlbums().FindGroupById(data->Guid) : nullptr;
        // Both are reset first, so an item that stands for no group leaves no choice and no value
        // remains from an earlier smart group.
        ScnSmartValue.clear();
        ScnGroupId = NullGuid;
        if (group && group->IsSmartGroup() && group->Album()) {
            // Stores the id of the album's root group and, beside it, the value that tells its
            // sub-albums apart. For an ordinary group the value stays empty and its own id is
            // enough.
            ScnGroupId = group->Album()->GetAllGroup()->Id;
            ScnSmartValue = group->GetSmartVal();
        } else if (group) {
            ScnGroupId = group->Id;
        }
    });
}

// ---- RAW support ------------------------------------------------------------------------------

void TFormPrefs::ScanForCodecs() {
    // The host's own scan is used when it supplies one, otherwise the image library's. A
    // successful result replaces the whole text of the field, including what the user typed; an
    // empty one leaves the field alone.
    QString found;
    try {
        found =
            PrefsHost().ExtraFileTypes ? PrefsHost().ExtraFileTypes() : TCvImageBox::GetExtraWicFileTypes();
    } catch (const std::exception& e) {
        // A failed scan counts as no codecs found; the box below says so.
        found.clear();
    }
    if (!found.isEmpty()) {
        EditWicExt->setText(found);
    } else {
        DialogPrompter().ShowMessage(
            QStringLiteral("WIC Message"),
            QStringLiteral(
                "Your system does not seem to have WIC support or does not have any WIC codecs installed"),
            false, false);
    }
}

void TFormPrefs::WicCheckClicked() {
    // Scans only when the box has just been ticked and the field is empty, so extensions already
    // entered are not overwritten.
    if (ChkWic->isChecked() && EditWicExt->text().isEmpty()) {
        ScanForCodecs();
    }
    SetupEnabledFlds();
}

// Both ticking and clearing the box lead here, but the notice appears once for as long as the flag
// stays set. The flag is set before the message opens, so a call that arrives while it is showing
// does not open a second one.
void TFormPrefs::WicCheckReleased() {
    if (!WicRestartNoticeShown) {
        WicRestartNoticeShown = true;
        DialogPrompter().ShowMessage(
            QStringLiteral("WIC Settings"),
            QStringLiteral("You must restart Ambrelis for the WIC settings to be applied"), false, false);
    }
}

// ---- Show and apply ---------------------------------------------------------------------------

void TFormPrefs::ShowSystemPages() {
    const TAmPrefs& p = *AmPrefs;
    // A stored quality that is not in the list, such as 72, shows as entry 2, which is 65, and
    // Apply then saves 65.
    CbFixCompress->setCurrentIndex(QualityIndex(p.FixCompress, 2));
    // The combo box has to be filled here before the editor's index can be set below. The first
    // tool is selected, or none when there are no tools.
    RefreshToolLists(Tools.GetCount() > 0 ? 0 : -1);
    // ExternalEditor is a position in Tools. A value of -1 or one past the end shows the built-in
    // editor, and Apply then stores -1.
    const bool external = p.ExternalEditor >= 0 && p.ExternalEditor < Tools.GetCount();
    (external ? RbExternalEditor : RbBuiltInEditor)->setChecked(true);
    CbEditorTool->setCurrentIndex(external ? p.ExternalEditor : -1);

    // SupportsBurningLibrary may be unset, which counts as no support.
    const auto supports = [](int type) {
        return AmPrefs->SupportsBurningLibrary && AmPrefs->SupportsBurningLibrary(type);
    };
    // Only types 0 and 2 are tested. RbBurn1 is not disabled here, and it is also the choice shown
    // for a stored value other than 0 or 2.
    RbBurn0->setEnabled(supports(0));
    RbBurn2->setEnabled(supports(2));
    (p.BurningLibrary == 0 ? RbBurn0 : p.BurningLibrary == 2 ? RbBurn2 : RbBurn1)->setChecked(true);

    // Only the members are loaded here; FillScreenSaverTree does the selecting. If the tree is
    // never filled, Apply writes the same group back.
    ScnGroupId = p.ScnSaveGroupId;
    ScnSmartValue = p.ScnSaveSmartValues;
    ChkScnTrans->setChecked(p.ScnSaveTransEnabled);
    // An effect outside the list becomes entry 0, "Random", so that the combo box has a valid
    // index for Apply to store.
    CbScnEffect->setCurrentIndex(
        p.ScnSaveTransEffect >= 0 && p.ScnSaveTransEffect < CbScnEffect->count() ? p.ScnSaveTransEffect : 0);
    SpinScnTransDelay->setValue(p.ScnSaveTransDelay);
    // The spin box clamps to 1 to 999, so a stored 0 shows as 1 and is saved as 1.
    SpinScnDelay->setValue(p.ScnSaveDelay);
    ChkScnRandom->setChecked(p.ScnSaveRandom);

    ChkCanonJpeg->setChecked(PicSettings->CanonUsingJpeg);
    // The user cannot change this box because BuildRaw disables it, so Apply writes back the value
    // read here.
    ChkNikonSdk->setChecked(PicSettings->NikonUseDLLs);
    ChkWic->setChecked(PicSettings->WICEnabled);
    EditWicExt->setText(PicSettings->WICExtensions);
}

// Writes the pages back to AmPrefs, and the RAW settings to PicSettings. The list of tools itself
// is not stored here, only the editor's position in it, so that position has to go with the same
// order of tools.
void TFormPrefs::ApplySystemPages() {
    TAmPrefs& p = *AmPrefs;
    const int quality = CbFixCompress->currentIndex();
    // Turns the index back into a quality: entry 6 gives 55 + 30 = 85. With no selection, 75 is
    // stored.
    p.FixCompress = quality >= 0 && quality < CbFixCompress->count() ? 55 + 5 * quality : 75;
    // If the external editor is chosen but no tool is selected, the index is -1, the same value as
    // for the built-in editor, which is what the page shows next time.
    p.ExternalEditor = RbExternalEditor->isChecked() ? CbEditorTool->currentIndex() : -1;
    p.BurningLibrary = RbBurn0->isChecked() ? 0 : RbBurn2->isChecked() ? 2 : 1;
    p.ScnSaveGroupId = ScnGroupId;
    p.ScnSaveSmartValues = ScnSmartValue;
    p.ScnSaveTransEnabled = ChkScnTrans->isChecked();
    p.ScnSaveTransEffect = CbScnEffect->currentIndex();
    p.ScnSaveTransDelay = SpinScnTransDelay->value();
    p.ScnSaveDelay = SpinScnDelay->value();
    p.ScnSaveRandom = ChkScnRandom->isChecked();
    PicSettings->CanonUsingJpeg = ChkCanonJpeg->isChecked();
    PicSettings->NikonUseDLLs = ChkNikonSdk->isChecked();
    PicSettings->WICEnabled = ChkWic->isChecked();
    PicSettings->WICExtensions = EditWicExt->text();
}
