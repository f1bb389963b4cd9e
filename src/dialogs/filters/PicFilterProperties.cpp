/*
 * Edits a picture filter, alone or as part of a smart album, on a private copy. The first show
 * copies the target into FWorking and builds one row per criterion, with FRows and
 * FWorking.Criteria paired by index. OK drops unfinished rows, validates, and only then writes
 * FWorking back to the target or to a newly made album. The entry routines at the end choose the
 * mode by the constructor arguments, run the dialog modally, and stamp or mark the result after
 * OK. Handlers that the program installs connect it to the album view, the map and the search
 * database.
 */
#include "dialogs/filters/PicFilterProperties.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/filters/FilterFlds.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "dialogs/DialogServices.h"
#include "dialogs/albums/SelectGroups.h"
#include "dialogs/filters/ScnCriteria.h"
#include "dialogs/filters/SelectFileTypes.h"
#include "dialogs/properties/KeywordHistory.h"
#include "dialogs/properties/PicSelDate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

TFormFilterProperties* FormFilterProperties = nullptr;

namespace {

constexpr int kMaxSmartAlbumName = 40;
constexpr int kMaxSmartAlbumDescr = 16384;

struct TAttrItem {
    const char* Label;
    TPictAttrType Attr;
};
// The position in this table is also the index in the combo box, and the first entry serves as the
// fallback for an unlisted order.
const TAttrItem kSortItems[] = {{"Picture Date", atPicDate},      {"Filename", atFilename},
                                {"Filesize", atFilesize},         {"Filetype", atFileType},
                                {"Sequence (Manual)", atUserSeq}, {"Rating", atRating}};
// atFilePath and atBatch are not in this list: SetupScn shows them as no selection and WriteAlbum
// then skips the grouping, so an album that uses them keeps them.
const TAttrItem kGroupByItems[] = {{"No sub-albums", atNone},
                                   {"Picture dates (yyyy/mm)", atPicDate},
                                   {"Ratings", atRating},
                                   {"Keywords", atKeyword},
                                   {"Published Flag", atPublished}};

template <std::size_t N> int IndexOfAttr(const TAttrItem (&items)[N], TPictAttrType attr) {
    for (std::size_t i = 0; i < N; ++i) {
        if (items[i].Attr == attr) {
            return int(i);
        }
    }
    return -1;
}

std::function<void(TCvAlbum*)>& AddedNewSmartAlbumHandler() {
    static std::function<void(TCvAlbum*)> handler;
    return handler;
}

std::function<bool(TFilterMapPosition&, const QString&)>& MapLocationHandler() {
    static std::function<bool(TFilterMapPosition&, const QString&)> handler;
    return handler;
}

std::function<TCvDB*()>& SearchDbHandler() {
    static std::function<TCvDB*()> handler;
    return handler;
}

// Keeps a memo to its most characters and to one line, as the album's description is stored.
void LimitDescription(QPlainTextEdit* memo) {
    // setPlainText fires textChanged again; that second pass finds nothing left to change and
    // stops. Pasting a, line break, b gives "a b", and since each break becomes one space, the
    // length changes by truncation alone. The cursor is moved because setPlainText puts it at the
    // start.
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo] {
        const QString text = memo->toPlainText();
        QString kept = text;
        kept.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        kept.truncate(kMaxSmartAlbumDescr);
        if (kept != text) {
            memo->setPlainText(kept);
            memo->moveCursor(QTextCursor::End);
        }
    });
}

} // namespace

void SetAddedNewSmartAlbumHandler(std::function<void(TCvAlbum* album)> handler) {
    AddedNewSmartAlbumHandler() = std::move(handler);
}

void SetFilterSearchDb(std::function<TCvDB*()> db) {
    SearchDbHandler() = std::move(db);
}

bool HasFilterMapLocationHandler() {
    return bool(MapLocationHandler());
}

void SetFilterMapLocationHandler(
    std::function<bool(TFilterMapPosition& position, const QString& caption)> handler) {
    MapLocationHandler() = std::move(handler);
}

// target may be null, and the filter then starts empty. album is null for a new smart album and
// for a plain filter. The fields are filled at the first show, not here.
TFormFilterProperties::TFormFilterProperties(TCvIndexFile& library, TPicFilter* target, TCvAlbum* album,
                                             bool newSmartAlbum, bool showAllFields, QWidget* parent)
    : QDialog(parent), FLibrary(library), FTarget(target), FAlbum(album), FNewSmartAlbum(newSmartAlbum),
      FShowAllFields(showAllFields) {
    setObjectName(QStringLiteral("FormFilterProperties"));
    BuildForm();
    EditDate = [](QLineEdit* edit) { return ::EditControlDate(edit); };
    SelectKeywords = [this](QStringList& keywords) { return ShowKeywordHIstory(&FLibrary, keywords); };
    EditAlbumIds = [this](TIdList& ids) {
        return EditGroupSelections(FLibrary.GetAlbums(), ids, false, QString());
    };
    SelectTypes = [](QStringList& types) { return SelectFileTypes(types); };
    // Without an installed map handler this returns false and leaves position as it is.
    GetGPSLocation = [](TFilterMapPosition& position, const QString& caption) {
        return MapLocationHandler() && MapLocationHandler()(position, caption);
    };
}

TFormFilterProperties::~TFormFilterProperties() {
    // Rows hold pointers into widgets the dialog owns; free them first.
    FRows.clear();
}

void TFormFilterProperties::BuildForm() {
    auto* top = new QVBoxLayout(this);

    PanelSmartAlbum = new QWidget;
    auto* form = new QFormLayout(PanelSmartAlbum);
    form->setContentsMargins(0, 0, 0, 0);
    EditAlbumName = new QLineEdit;
    EditAlbumName->setMaxLength(kMaxSmartAlbumName);
    form->addRow(QStringLiteral("Smart Album Name"), EditAlbumName);
    MemoDescription = new QPlainTextEdit;
    MemoDescription->setFixedHeight(48);
    LimitDescription(MemoDescription);
    form->addRow(QStringLiteral("Description"), MemoDescription);
    auto* sortRow = new QHBoxLayout;
    cbDfltSort = new QComboBox;
    for (const TAttrItem& item : kSortItems) {
        cbDfltSort->addItem(QLatin1String(item.Label));
    }
    ChkAscending = new QCheckBox(QStringLiteral("Ascending"));
    sortRow->addWidget(cbDfltSort, 1);
    sortRow->addWidget(ChkAscending);
    form->addRow(QStringLiteral("Default sort order"), sortRow);
    cbSmartAlbumGroupBy = new QComboBox;
    for (const TAttrItem& item : kGroupByItems) {
        cbSmartAlbumGroupBy->addItem(QLatin1String(item.Label));
    }
    form->addRow(QStringLiteral("Create sub-albums using"), cbSmartAlbumGroupBy);
    top->addWidget(PanelSmartAlbum);

    auto* matchRow = new QHBoxLayout;
    matchRow->addWidget(new QLabel(QStringLiteral("Match")));
    cbAnyAll = new QComboBox;
    // Index 0 joins the conditions with or, index 1 with and; SetupScn, cbAnyAllChange and
    // BtnOkClick rely on that order.
    cbAnyAll->addItems({QStringLiteral("any"), QStringLiteral("all")});
    matchRow->addWidget(cbAnyAll);
    matchRow->addWidget(new QLabel(QStringLiteral("of the following conditions:")));
    matchRow->addStretch();
    BtnAddCondition = new QPushButton(QStringLiteral("Add condition"));
    matchRow->addWidget(BtnAddCondition);
    top->addLayout(matchRow);

    ScrollCriteria = new QScrollArea;
    ScrollCriteria->setObjectName(QStringLiteral("ScrollCriteria"));
    // A fixed width with the vertical bar always there: rows are placed by pixel and keep their
    // width whatever the number of rows.
    ScrollCriteria->setFixedWidth(760);
    ScrollCriteria->setMinimumHeight(180);
    ScrollCriteria->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ScrollCriteria->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area does not size its content, so UpdateCriteriaBoxSize has to run whenever the number
    // of rows or the height changes.
    ScrollCriteria->setWidgetResizable(false);
    CriteriaBox = new QWidget;
    CriteriaBox->setObjectName(QStringLiteral("CriteriaBox"));
    ScrollCriteria->setWidget(CriteriaBox);
    LblAllImages = new QLabel(QStringLiteral("All images"), CriteriaBox);
    LblAllImages->setAlignment(Qt::AlignCenter);
    top->addWidget(ScrollCriteria, 1);

    auto* buttons = new QHBoxLayout;
    BtnSaveAsSmartAlbum = new QPushButton(QStringLiteral("Save as SmartAlbum"));
    buttons->addWidget(BtnSaveAsSmartAlbum);
    buttons->addStretch();
    BtnOk = new QPushButton(QStringLiteral("OK"));
    BtnCancel = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    top->addLayout(buttons);
    BtnOk->setDefault(true);
    UpdateCriteriaBoxSize();

    // Both timers are single-shot, and starting a running one restarts its 10 ms, so a burst of
    // starts ends in one call.
    TimerUpd = new QTimer(this);
    TimerUpd->setSingleShot(true);
    TimerUpd->setInterval(10);
    TimerDelete = new QTimer(this);
    TimerDelete->setSingleShot(true);
    TimerDelete->setInterval(10);
    connect(TimerUpd, &QTimer::timeout, this, [this] { TimerUpdTimer(); });
    connect(TimerDelete, &QTimer::timeout, this, [this] { TimerDeleteTimer(); });

    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnSaveAsSmartAlbum, &QPushButton::clicked, this, [this] { BtnSaveAsClick(); });
    connect(BtnAddCondition, &QPushButton::clicked, this, [this] {
        CvGuard("FormFilterProperties.SpeedButton1Click: ", [&] { AddCriteria(nullptr, true); });
    });
    connect(cbAnyAll, &QComboBox::currentIndexChanged, this, [this] { cbAnyAllChange(); });
}

void TFormFilterProperties::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show loads the filter; hiding and showing again would otherwise throw away
    // the user's edits.
    if (!FShown) {
        FShown = true;
        SetupScn();
    }
}

void TFormFilterProperties::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    UpdateCriteriaBoxSize();
}

void TFormFilterProperties::SetupScn() {
    CvGuard("FormFilterProperties.SetupScn: ", [&] {
        FSaveAs = false;
        if (FTarget) {
            // Edits go to this copy, so Cancel leaves the target as it was.
            FWorking.Assign(*FTarget);
        } else {
            FWorking.ClearCriteria();
        }
        InitializePicFilter();
        // Both the handler and the database it returns may be missing; the dialog then opens
        // without loading the search metadata.
        if (TCvDB* db = SearchDbHandler() ? SearchDbHandler()() : nullptr; db && FilterFlds) {
            FilterFlds->LoadSearchMetaData(db);
        }
        {
            // Keeps the programmatic change from running cbAnyAllChange before the rows are
            // rebuilt below.
            const QSignalBlocker block(cbAnyAll);
            cbAnyAll->setCurrentIndex(FWorking.AllAnds ? 1 : 0);
        }
        if (FNewSmartAlbum || FAlbum) {
            PanelSmartAlbum->show();
            BtnSaveAsSmartAlbum->hide();
            setWindowTitle(QStringLiteral("Smart Album Properties"));
            if (FAlbum) {
                EditAlbumName->setText(FAlbum->album_name);
                MemoDescription->setPlainText(FAlbum->descr);
                ChkAscending->setChecked(FAlbum->sort_ascending);
                const int sort = IndexOfAttr(kSortItems, FAlbum->sort_order);
                cbDfltSort->setCurrentIndex(sort < 0 ? 0 : sort);
                const int group = IndexOfAttr(kGroupByItems, FAlbum->smart_grp_by);
                // These two groupings are valid but not in the list. For atBatch, group is -1 and
                // keep is true, so the box shows no selection and WriteAlbum leaves the album's
                // grouping alone. Another unlisted value falls back to entry 0 and is saved as
                // atNone on OK.
                const bool keep = FAlbum->smart_grp_by == atFilePath || FAlbum->smart_grp_by == atBatch;
                cbSmartAlbumGroupBy->setCurrentIndex(group >= 0 ? group : (keep ? -1 : 0));
            } else {
                EditAlbumName->clear();
                MemoDescription->clear();
                cbDfltSort->setCurrentIndex(0);
                ChkAscending->setChecked(true);
                cbSmartAlbumGroupBy->setCurrentIndex(0);
            }
            EditAlbumName->setFocus();
        } else {
            PanelSmartAlbum->hide();
            BtnSaveAsSmartAlbum->show();
            setWindowTitle(QStringLiteral("Picture Filter Properties"));
        }
        FRows.clear();
        for (int i = 0; i < FWorking.CriteriaCount(); ++i) {
            // Each row is allocated on its own, so its address holds when the vector grows. It is
            // in FRows before BuildRow runs, and its Index is the position of its criterion.
            auto row = std::make_unique<TScnCriteria>();
            row->Index = i;
            FRows.push_back(std::move(row));
            BuildRow(*FRows.back(), *FWorking.GetCriteria(i));
        }
        ShowAllImagesLabel();
        adjustSize();
    });
}

void TFormFilterProperties::ShowAllImagesLabel() {
    LblAllImages->setVisible(FRows.empty());
    UpdateCriteriaBoxSize();
}

void TFormFilterProperties::UpdateCriteriaBoxSize() {
    // The width comes from the outer width less frame and scroll bar hint, not from the viewport,
    // so it does not depend on a layout pass having run.
    const int width = ScrollCriteria->width() - 2 * ScrollCriteria->frameWidth() -
                      ScrollCriteria->verticalScrollBar()->sizeHint().width();
    // Rows are 25 pixels apart with 10 to spare: 10 rows need 260, which scrolls in a viewport of
    // 180, while 3 rows need 85 and the box fills the viewport.
    const int height = std::max(ScrollCriteria->viewport()->height(), RowCount() * 25 + 10);
    CriteriaBox->resize(width, height);
    LblAllImages->setGeometry(0, 0, width, ScrollCriteria->viewport()->height());
}

void TFormFilterProperties::cbAnyAllChange() {
    // Relabels only; the filter itself takes the choice in BtnOkClick. Rows without a connector
    // label are skipped.
    const QString word = cbAnyAll->currentIndex() == 1 ? QStringLiteral("and") : QStringLiteral("or");
    for (const auto& row : FRows) {
        if (row->LblConnector) {
            row->LblConnector->setText(word);
        }
    }
}

void TFormFilterProperties::RemoveNonFinishedFields() {
    // Goes from the last row to the first, so an erase does not shift indexes still to be visited.
    // Row and criterion are erased together to stay paired: with rows 1 and 3 of 0 to 3
    // unfinished, 3 goes, then 1, and the old row 2 becomes 1.
    for (int i = RowCount() - 1; i >= 0; --i) {
        if (Row(i).CbField->currentText().startsWith(QStringLiteral("<Select Field>"))) {
            FRows.erase(FRows.begin() + i);
            FWorking.Criteria.erase(FWorking.Criteria.begin() + i);
        }
    }
    RerankAndRepositionCriteria();
    ShowAllImagesLabel();
}

bool TFormFilterProperties::ValidateFilter() {
    QStringList messages;
    if (SmartAlbumMode()) {
        // The uniqueness test gets FAlbum so that an existing album can keep its own name; it is
        // null for a new one.
        const QString name = EditAlbumName->text().trimmed();
        if (name.isEmpty()) {
            messages << QStringLiteral("You must supply a name for the smart album.");
        } else if (!FLibrary.GetAlbums().IsAlbumNameUnique(name, FAlbum)) {
            messages << QStringLiteral("Album and smart album names must be unique.\r\nPlease enter another "
                                       "smart album name that is not already used.");
        }
    }
    // Conditions are checked once the name is accepted, and their errors are collected so that one
    // message shows them all.
    if (messages.isEmpty()) {
        for (const auto& criterion : FWorking.Criteria) {
            const QString error = criterion->GetValidationError();
            if (!error.isEmpty()) {
                messages << error;
            }
        }
    }
    if (messages.isEmpty()) {
        return true;
    }
    ShowDialogError(messages.join(QLatin1Char('\n')));
    return false;
}

void TFormFilterProperties::WriteAlbum(TCvAlbum& album) {
    const QString name = EditAlbumName->text().trimmed();
    album.SetName(name);
    album.SetDescr(MemoDescription->toPlainText());
    // The root group carries the album's name, so both are renamed together.
    if (TCvGroup* all = album.GetAllGroup()) {
        all->SetName(name);
    }
    const int sort = cbDfltSort->currentIndex();
    album.SetSortOrder(sort >= 0 ? kSortItems[sort].Attr : atPicDate);
    album.SetSortAscending(ChkAscending->isChecked());
    // No selection: a grouping the list does not offer (by folder or batch) stays as it is.
    const int group = cbSmartAlbumGroupBy->currentIndex();
    if (group >= 0) {
        album.SetSmartGrpBy(kGroupByItems[group].Attr);
    }
}

void TFormFilterProperties::BtnOkClick() {
    CvGuard("FormFilterProperties.BtnOkClick: ", [&] {
        // Unfinished rows go first, then CriteriaChanged runs for each one left, and
        // ValidateFilter reads FWorking after that. If it fails, the dialog stays open and this
        // method returns before it writes to the target or an album.
        RemoveNonFinishedFields();
        for (int i = 0; i < RowCount(); ++i) {
            CriteriaChanged(i, 0);
        }
        if (!ValidateFilter()) {
            return;
        }
        TPicFilter* target = FTarget;
        TCvAlbum* album = FAlbum;
        // A new album gets its own filter as the target. After Save as SmartAlbum, FTarget is
        // therefore not written here, and the conditions go to the album alone.
        if (FNewSmartAlbum || FSaveAs) {
            TCvAlbums& albums = FLibrary.GetAlbums();
            album = albums.Add();
            album->SetParentNodeId(albums.GetAllSmartAlbumsNodeId());
            // WriteAlbum names the root group, so one has to exist before it runs.
            if (!album->GetAllGroup()) {
                album->AddRootGroup(EditAlbumName->text().trimmed(), gtAll, -1);
            }
            album->is_smart = true;
            album->NeedsInsert = true;
            if (!album->FSmartFilter) {
                album->FSmartFilter = std::make_unique<TPicFilter>();
            }
            target = album->FSmartFilter.get();
            FCreated = album;
        }
        FWorking.AllAnds = cbAnyAll->currentIndex() == 1;
        if (album) {
            WriteAlbum(*album);
        }
        FWorking.Name = SmartAlbumMode() ? EditAlbumName->text().trimmed() : QString();
        if (target) {
            // The id belongs to the target, not to the edited content, so it is put back in case
            // Assign copied the one of FWorking.
            const TGUID keep = target->GetFiltId();
            target->Assign(FWorking);
            target->SetFiltId(keep);
        }
        // A new smart album's caller adds it to the tree itself; one saved from a filter is told
        // to the album view here.
        if (FSaveAs && FCreated && AddedNewSmartAlbumHandler()) {
            AddedNewSmartAlbumHandler()(FCreated);
        }
        accept();
    });
}

void TFormFilterProperties::BtnSaveAsClick() {
    CvGuard("FormFilterProperties.BtnSaveAsClick: ", [&] {
        // No album is made yet: the panel appears for its name and settings, and FSaveAs makes the
        // next OK create it. Cancel after this leaves the library without a new album.
        BtnSaveAsSmartAlbum->hide();
        PanelSmartAlbum->show();
        FSaveAs = true;
        adjustSize();
        EditAlbumName->setFocus();
        cbSmartAlbumGroupBy->setCurrentIndex(0);
    });
}

// ---- Entry routines -----------------------------------------------------------------------------

namespace {

// Shows the dialog as FormFilterProperties for one call; true on OK.
bool RunDialog(TFormFilterProperties& dialog) {
    FormFilterProperties = &dialog;
    // Clears the pointer also when exec throws, so it does not outlive the dialog on the caller's
    // stack.
    struct TReset {
        ~TReset() { FormFilterProperties = nullptr; }
    } reset;
    return dialog.exec() == QDialog::Accepted;
}

void StampAlbum(TCvAlbum& album) {
    album.UpdateModDt();
    album.SetModified(true);
}

} // namespace

TCvAlbum* PromptForNewSmartAlbum(TCvIndexFile* library) {
    return CvGuard("PromptForNewSmartAlbum: ", [&]() -> TCvAlbum* {
        if (!library) {
            throw ECvPlainError(QStringLiteral("Ndx=nil"));
        }
        // No target and no album: SetupScn starts with no conditions, and BtnOkClick creates the
        // album and its filter, which the lines below may therefore dereference.
        TFormFilterProperties dialog(*library, nullptr, nullptr, true, false);
        if (!RunDialog(dialog) || !dialog.CreatedAlbum()) {
            return nullptr;
        }
        TCvAlbum* album = dialog.CreatedAlbum();
        StampAlbum(*album);
        library->CleanupFilter(*album->FSmartFilter);
        return album;
    });
}

bool EditSmartAlbumProperties(TCvIndexFile* library, TCvAlbum* album, bool showAllFields) {
    return CvGuard("EditSmartAlbumProperties: ", [&] {
        if (!library) {
            throw ECvPlainError(QStringLiteral("Ndx=nil"));
        }
        if (!album) {
            throw ECvPlainError(QStringLiteral("Album=nil"));
        }
        // The dialog needs a filter to write to. One made here stays with the album even if the
        // user cancels.
        if (!album->FSmartFilter) {
            album->FSmartFilter = std::make_unique<TPicFilter>();
        }
        // Runs before the dialog copies the filter, and again after OK because the conditions may
        // be new.
        library->CleanupFilter(*album->FSmartFilter);
        TFormFilterProperties dialog(*library, album->FSmartFilter.get(), album, false, showAllFields);
        if (!RunDialog(dialog)) {
            return false;
        }
        StampAlbum(*album);
        library->CleanupFilter(*album->FSmartFilter);
        return true;
    });
}

bool EditPicFilterProperties(TCvIndexFile* library, TPicFilter* filter, bool showAllFields) {
    return CvGuard("EditPicFilterProperties: ", [&] {
        if (!library) {
            throw ECvPlainError(QStringLiteral("Ndx=nil"));
        }
        if (!filter) {
            throw ECvPlainError(QStringLiteral("Filter=nil"));
        }
        library->CleanupFilter(*filter);
        // A null album and false select the plain filter mode, with the button that saves it as a
        // smart album.
        TFormFilterProperties dialog(*library, filter, nullptr, false, showAllFields);
        if (!RunDialog(dialog)) {
            return false;
        }
        library->CleanupFilter(*filter);
        filter->SetModified(true);
        return true;
    });
}
