/*
 * Shows one album's settings in a modal dialog and writes them back when the user presses OK. The
 * constructor only builds empty controls; the first show event runs FormShow, which loads either
 * the album's values or the defaults for a new one. Nothing reaches the album until BtnOkClick has
 * passed the name through CheckName, after which WriteAlbum copies every control back in one go. A
 * null album selects the adding mode, where the album itself is made inside BtnOkClick.
 * PromptForNewAlbum and EditAlbumProperties run the dialog from the stack and turn its result into
 * an album pointer or a bool.
 */
#include "dialogs/albums/AlbumEditor.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "dialogs/DialogServices.h"
#include "dialogs/albums/AlbumEntry.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The position in this list is the album's sync mode: FormShow uses GetSyncMode as the combo index
// and WriteAlbum stores the index back. Reordering or inserting entries would change the meaning
// of stored modes; "PC Only", for example, has to stay at index 1.
const char* const kAlbumTypes[] = {"Auto (Web & PC)", "PC Only (Never sync to web)",
                                   "Web Only (Do not remove from web)"};

// A memo keeps to its most characters as the user types or pastes.
void LimitLength(QPlainTextEdit* memo, int most) {
    // QPlainTextEdit has no length limit of its own, so the text is cut after each change. The cut
    // itself fires textChanged again, but the nested call finds the size equal to the limit and
    // stops. With a limit of 16384, pasting 20000 characters into an empty memo keeps the first
    // 16384.
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, most] {
        const QString text = memo->toPlainText();
        if (text.size() > most) {
            memo->setPlainText(text.left(most));
            // Replacing the text puts the cursor at the start, so it is moved to the end for
            // typing to go on there.
            memo->moveCursor(QTextCursor::End);
        }
    });
}

// Returns an empty string on cancel, which the caller takes as "keep the present file". A name
// typed without an extension gets "mp3".
QString AskForAudioFile(QWidget* parent, const QString& filter) {
    QFileDialog dialog(parent, QStringLiteral("Slideshow audio"), QString(), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("mp3"));
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
}

} // namespace

// FNew is fixed here from the null album, because FAlbum is filled in later by BtnOkClick and
// could no longer tell the two modes apart. The library is held by reference and must outlive the
// dialog.
TFormAlbumProperties::TFormAlbumProperties(TCvIndexFile& library, TCvAlbum* album, bool viewOnly,
                                           QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), FLibrary(library),
      FAlbum(album), FNew(album == nullptr), FViewOnly(viewOnly) {
    setObjectName(QStringLiteral("FormAlbumProperties"));
    BuildForm();
    // Set as a replaceable function, so a caller can supply the file name without opening a file
    // dialog.
    SelectAudioFile = [this](const QString& filter) { return AskForAudioFile(this, filter); };
}

TFormAlbumProperties::~TFormAlbumProperties() = default;

// Creates and connects the controls without reading the album. Widgets made without a parent get
// one when their layout is installed on the dialog or the group box, and are then deleted with it.
void TFormAlbumProperties::BuildForm() {
    auto* top = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("<b>Album Information</b>"));
    top->addWidget(header);
    top->addWidget(new QLabel(QStringLiteral("Enter the information about this photo album. ")));
    LblLastModified = new QLabel;
    top->addWidget(LblLastModified);

    auto* form = new QFormLayout;
    EditAlbumName = new QLineEdit;
    EditAlbumName->setMaxLength(kMaxAlbumNameLength);
    form->addRow(QStringLiteral("Album Name"), EditAlbumName);
    MemoDescr = new QPlainTextEdit;
    LimitLength(MemoDescr, kMaxAlbumDescrLength);
    form->addRow(QStringLiteral("Description"), MemoDescr);
    EditAutoKeywords = new QLineEdit;
    form->addRow(QStringLiteral("Auto keywords"), EditAutoKeywords);
    CbAlbumType = new QComboBox;
    for (const char* type : kAlbumTypes) {
        CbAlbumType->addItem(QLatin1String(type));
    }
    form->addRow(QStringLiteral("Album Type"), CbAlbumType);
    auto* sortRow = new QHBoxLayout;
    CbSortBy = new QComboBox;
    ChkAscending = new QCheckBox(QStringLiteral("Ascending"));
    sortRow->addWidget(CbSortBy, 1);
    sortRow->addWidget(ChkAscending);
    form->addRow(QStringLiteral("Sort thumbnails by"), sortRow);
    auto* audioRow = new QHBoxLayout;
    EditAudio = new QLineEdit;
    EditAudio->setReadOnly(true);
    BtnSelectAudio = new QPushButton(QStringLiteral("..."));
    BtnSelectAudio->setMaximumWidth(32);
    BtnSelectAudio->setToolTip(QStringLiteral("Choose the slideshow's audio file"));
    BtnClearAudio = new QPushButton(QStringLiteral("Clear"));
    audioRow->addWidget(EditAudio, 1);
    audioRow->addWidget(BtnSelectAudio);
    audioRow->addWidget(BtnClearAudio);
    form->addRow(QStringLiteral("Slideshow audio"), audioRow);
    top->addLayout(form);

    auto* web = new QGroupBox(QStringLiteral("Web information"));
    auto* webLayout = new QVBoxLayout(web);
    ChkAutoPublish = new QCheckBox(QStringLiteral("Auto-publish when adding pictures to album"));
    webLayout->addWidget(ChkAutoPublish);
    auto* choices = new QHBoxLayout;
    RbPublic = new QRadioButton(QStringLiteral("Public"));
    RbPrivate = new QRadioButton(QStringLiteral("Private"));
    // Exclusive by hand: an album that does not publish has neither chosen.
    RbPublic->setAutoExclusive(false);
    RbPrivate->setAutoExclusive(false);
    choices->addWidget(RbPublic);
    choices->addWidget(RbPrivate);
    choices->addStretch();
    webLayout->addLayout(choices);
    top->addWidget(web);

    auto* buttons = new QHBoxLayout;
    BtnHelp = new QPushButton(QStringLiteral("Help"));
    BtnOk = new QPushButton(QStringLiteral("OK"));
    BtnCancel = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(BtnHelp);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    top->addLayout(buttons);
    BtnOk->setDefault(true);
    SetupHelpButton(BtnHelp, QStringLiteral("album-properties"));

    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnSelectAudio, &QPushButton::clicked, this, [this] { BtnSelectAudioClick(); });
    connect(BtnClearAudio, &QPushButton::clicked, this, [this] { BtnClearAudioClick(); });
    connect(ChkAutoPublish, &QCheckBox::clicked, this, [this] { ChkAutoPublishClick(); });
    // With automatic exclusion off, a click can also clear a button, so each handler sets the
    // other one to the opposite. Clicking a ticked Public clears it and ticks Private, which
    // leaves exactly one chosen after a click. The signal is clicked, not toggled, so setChecked
    // does not set off the other handler in turn.
    connect(RbPublic, &QRadioButton::clicked, this,
            [this] { RbPrivate->setChecked(!RbPublic->isChecked()); });
    connect(RbPrivate, &QRadioButton::clicked, this,
            [this] { RbPublic->setChecked(!RbPrivate->isChecked()); });
}

void TFormAlbumProperties::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can get further show events, for instance after being hidden or minimized. Filling
    // the controls again would throw away what the user has typed.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

// Takes the stored web mode: 0 does not publish, 1 is public, 2 is private. The radio buttons are
// set before the handler runs, because it picks Public when it finds neither ticked. The handler
// is called directly since setChecked emits no clicked signal; without the call the radio buttons
// would keep their old enabled state.
void TFormAlbumProperties::SetPublishChoice(int webMode) {
    RbPublic->setChecked(webMode == 1);
    RbPrivate->setChecked(webMode == 2);
    ChkAutoPublish->setChecked(webMode != 0);
    ChkAutoPublishClick();
}

void TFormAlbumProperties::FormShow() {
    CvGuard("FormAlbumProperties.FormShow: ", [&] {
        QStringList sorts;
        // The sort names must be in the combo before an index is set below, as an index beyond the
        // entries would leave nothing selected.
        LoadItemsWithSortOrders(sorts);
        CbSortBy->clear();
        CbSortBy->addItems(sorts);
        setWindowTitle(FNew ? QStringLiteral("Add New Album") : QStringLiteral("Album Properties"));
        LblLastModified->clear();
        if (FAlbum) {
            // Automatic keywords and slideshow audio are kept on the album's root group, not on
            // the album, so both objects are read here and written in WriteAlbum.
            TCvGroup* all = FAlbum->GetAllGroup();
            EditAlbumName->setText(FAlbum->album_name);
            MemoDescr->setPlainText(FAlbum->descr);
            EditAutoKeywords->setText(all->AutoKeys);
            SetPublishChoice(FAlbum->auto_publish_mode);
            CbAlbumType->setCurrentIndex(FAlbum->GetSyncMode());
            EditAudio->setText(all->Show.Audio);
            CbSortBy->setCurrentIndex(PictAttrTypeToSortIndex(FAlbum->sort_order));
            ChkAscending->setChecked(FAlbum->sort_ascending);
            // A zero modification time means there is none to show, and the label stays empty.
            if (FAlbum->mod_dt != 0) {
                const TFormatSettings local = LocaleFormatSettings();
                LblLastModified->setText(QStringLiteral("Last modified on: ") +
                                         FormatDateTime(local.ShortDateFormat + u' ' + local.ShortTimeFormat,
                                                        FAlbum->GetLocalModDt(), local));
            }
        } else {
            // A new album starts with the first sort order, ascending, type "Auto" and public
            // auto-publishing.
            CbSortBy->setCurrentIndex(0);
            ChkAscending->setChecked(true);
            CbAlbumType->setCurrentIndex(0);
            SetPublishChoice(1);
        }
        // Text fields become read-only instead of disabled, so their contents can still be
        // selected and copied. EditAudio has been read-only since BuildForm. This comes after the
        // values are loaded, and Cancel takes over as the default button because OK is disabled.
        if (FViewOnly) {
            for (QLineEdit* edit : {EditAlbumName, EditAutoKeywords}) {
                edit->setReadOnly(true);
            }
            MemoDescr->setReadOnly(true);
            for (QWidget* control :
                 std::initializer_list<QWidget*>{BtnOk, CbAlbumType, CbSortBy, ChkAutoPublish, RbPublic,
                                                 RbPrivate, BtnSelectAudio, BtnClearAudio, ChkAscending}) {
                control->setEnabled(false);
            }
            BtnOk->setDefault(false);
            BtnCancel->setDefault(true);
            BtnCancel->setFocus();
        } else {
            EditAlbumName->setFocus();
        }
    });
}

// Switching publishing on with no choice made picks Public. Switching it off leaves the radio
// buttons as they are, only disabled, so switching it on again brings back the earlier choice. The
// FViewOnly test keeps them disabled when FormShow calls this for a viewed album.
void TFormAlbumProperties::ChkAutoPublishClick() {
    const bool on = ChkAutoPublish->isChecked();
    if (on && !RbPublic->isChecked() && !RbPrivate->isChecked()) {
        RbPublic->setChecked(true);
    }
    RbPublic->setEnabled(on && !FViewOnly);
    RbPrivate->setEnabled(on && !FViewOnly);
}

void TFormAlbumProperties::BtnSelectAudioClick() {
    CvGuard("FormAddLibrary.BtnSelectAudioClick: ", [&] {
        // An unset SelectAudioFile acts like a cancelled dialog, and the current audio file stays.
        const QString file =
            SelectAudioFile
                ? SelectAudioFile(QStringLiteral("MP3 Files (*.mp3);;Windows Audio Files (*.wma)"))
                : QString();
        if (!file.isEmpty()) {
            EditAudio->setText(file);
        }
    });
}

void TFormAlbumProperties::BtnClearAudioClick() {
    EditAudio->clear();
}

// Expects a trimmed name. The rules run from the simplest to the collection lookup and stop at the
// first one broken, so the user sees a single message, and the focus then returns to the name
// field.
bool TFormAlbumProperties::CheckName(const QString& name) {
    QString refusal;
    if (name.isEmpty()) {
        refusal = QStringLiteral("A name must be supplied for this album");
    } else if (!IsValidFilename(name)) {
        refusal = SpecialCharactersMessage();
    } else if (!FLibrary.GetAlbums().IsAlbumNameUnique(name, FAlbum)) {
        refusal = QStringLiteral(
            "Album names must be unique.  Please enter another album name that is not already used.");
    }
    if (refusal.isEmpty()) {
        return true;
    }
    ShowDialogError(refusal);
    EditAlbumName->setFocus();
    return false;
}

// Copies the controls to the album and its root group, which carry the same name and must be
// renamed together. The name has to have passed CheckName, as nothing is tested here.
void TFormAlbumProperties::WriteAlbum(TCvAlbum& album, const QString& name) {
    TCvGroup* all = album.GetAllGroup();
    album.SetName(name);
    album.SetDescr(MemoDescr->toPlainText());
    // AutoKeys is a plain field, so the change is reported with UserChangedAlbum by hand, and only
    // when the text differs. The audio file below follows the same pattern.
    if (all->AutoKeys != EditAutoKeywords->text()) {
        all->AutoKeys = EditAutoKeywords->text();
        album.UserChangedAlbum();
    }
    album.SetSyncMode(quint8(CbAlbumType->currentIndex()));
    album.SetSortAscending(ChkAscending->isChecked());
    if (all->Show.Audio != EditAudio->text()) {
        all->Show.Audio = EditAudio->text();
        album.UserChangedAlbum();
    }
    all->SetName(name);
    album.SetSortOrder(SortIndexToPictAttrType(CbSortBy->currentIndex()));
    album.UpdateModDt();
    // The reverse of SetPublishChoice. A cleared box gives 0 even while a disabled radio button is
    // still ticked; otherwise Private gives 2 and Public gives 1.
    const quint8 webMode = !ChkAutoPublish->isChecked() ? 0 : (RbPrivate->isChecked() ? 2 : 1);
    album.SetWebMode(webMode);
}

void TFormAlbumProperties::BtnOkClick() {
    CvGuard("FormAlbumProperties.BtnOkClick: ", [&] {
        const QString name = EditAlbumName->text().trimmed();
        // A refused name returns before accept, so the dialog stays open with all entries intact.
        if (!CheckName(name)) {
            return;
        }
        // The album is added only after the name has passed, so a cancelled dialog or a refused
        // name leaves no empty album in the collection. From here on Album() returns the new one.
        if (FNew) {
            FAlbum = FLibrary.GetAlbums().Add();
            // A new album belongs under the tree's "Albums" node, like every album the user adds.
            FAlbum->SetParentNodeId(FLibrary.GetAlbums().GetAllAlbumsNodeId());
        }
        if (!FAlbum) {
            throw ECvPlainError(QStringLiteral("Album=nil when assigning"));
        }
        WriteAlbum(*FAlbum, name);
        accept();
    });
}

TCvAlbum* PromptForNewAlbum(TCvIndexFile* library) {
    return CvGuard("PromptForNewAlbum: ", [&]() -> TCvAlbum* {
        if (!library) {
            throw ECvPlainError(QStringLiteral("Ndx=nil"));
        }
        TFormAlbumProperties dialog(*library, nullptr, false);
        // The dialog is destroyed on return, but the pointer comes from the library's collection
        // and does not depend on it.
        return dialog.exec() == QDialog::Accepted ? dialog.Album() : nullptr;
    });
}

bool EditAlbumProperties(TCvIndexFile* library, TCvAlbum* album, bool viewOnly) {
    return CvGuard("EditAlbumProperties: ", [&] {
        if (!library) {
            throw ECvPlainError(QStringLiteral("Ndx=nil"));
        }
        if (!album) {
            throw ECvPlainError(QStringLiteral("Album=nil"));
        }
        TFormAlbumProperties dialog(*library, album, viewOnly);
        // True means OK was accepted, even if no value differs from before. In view-only mode OK
        // is disabled, so the result is false.
        return dialog.exec() == QDialog::Accepted;
    });
}
