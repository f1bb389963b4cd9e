// The multi-picture pane's form: its controls, which of them are usable, and its layout. What
// "Apply" writes is in ObjectPropMultiPicsApply.cpp.
#include "main/frame/ObjectPropMultiPics.h"

#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/pict/Pict.h"
#include "admin/AmPrefs.h"
#include "controls/RatingChanger.h"
#include "main/albumview/AlbumView.h"
#include "main/commands/ProgramMessages.h"
#include "main/frame/FormMainFrm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The position in this list is what the code works with: index 0 is the choice "Reset" restores,
// and SetupEnabled keeps the "Compress" list off while it is selected. Moving the first entry
// would break both.
const char* const kResizeItems[] = {"Use original file", "Full size (Convert only)",
                                    "640x480",           "800x600",
                                    "1024x768",          "1280x1024",
                                    "1600x1200",         "2048x1536",
                                    "2560x1920"};
// Entry i must stay the quality CompressQuality(i) returns, 55 + 5 * i: index 0 is 55, index 4 is
// 75 and index 8 is 95. An entry inserted or left out would shift every later one against its
// caption.
const char* const kCompressItems[] = {"55 = Very high compression", "60", "65 = High compression", "70",
                                      "75 = Medium compression",    "80", "85 = Low compression",  "90",
                                      "95 = Very low compression"};
// Same order as SpinOffsets, because CreateDatePanels pairs caption i with spin box i.
const char* const kOffsetCaptions[] = {"Yr", "Mo", "Da", "Hr", "Mi", "Se"};
// Index 2 is the entry "65 = High compression": 55 + 5 * 2 = 65.
constexpr int kDefaultCompressIndex = 2;
// Lower bound for FormResize, whose division gives a tiny or even negative height when the pane is
// very short.
constexpr int kMinMemoHeight = 21;

// Editors show the window colour while usable and the button face while not.
void PrepareEditor(QWidget* editor) {
    // Only the Disabled group changes, so a usable editor keeps its own colour. The button colour
    // is read from the Active group and written into a copy of the palette, which takes effect
    // with setPalette.
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Disabled, QPalette::Base, palette.color(QPalette::Active, QPalette::Button));
    editor->setPalette(palette);
}

// The "#" target leads nowhere; it is there so that the label emits linkActivated, which
// CreateControls connects to the pane's own methods. The caption goes in as rich text, so it must
// not contain markup characters.
QLabel* MakeLink(const QString& caption, QWidget* parent) {
    auto* link = new QLabel(parent);
    link->setText("<a href=\"#\">" + caption + "</a>");
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return link;
}

// A link that cannot be followed shows as plain text.
void SetupLink(QLabel* link, const QString& caption, bool enabled) {
    // Disabling alone would leave the text looking like a link. Without the anchor there is also
    // nothing left that could emit linkActivated.
    link->setEnabled(enabled);
    link->setText(enabled ? "<a href=\"#\">" + caption + "</a>" : caption);
}

QPlainTextEdit* MakeMemo(QWidget* parent) {
    auto* memo = new QPlainTextEdit(parent);
    // Tab moves on to the next field instead of putting a tab character into the text.
    memo->setTabChangesFocus(true);
    PrepareEditor(memo);
    return memo;
}

// A maxLength of 0 keeps QLineEdit's own default limit, as the date and time edits do.
QLineEdit* MakeEdit(QWidget* parent, int maxLength = 0) {
    auto* edit = new QLineEdit(parent);
    if (maxLength > 0) {
        edit->setMaxLength(maxLength);
    }
    PrepareEditor(edit);
    return edit;
}

// Radio buttons with the same parent exclude each other unless they are in a button group. The
// keyword and the publishing buttons all sit on one parent, so without separate groups choosing
// "Public" would clear "Add". The parent owns the group, and callers may ignore the result.
QButtonGroup* Group(QWidget* parent, std::initializer_list<QAbstractButton*> buttons) {
    auto* group = new QButtonGroup(parent);
    for (QAbstractButton* button : buttons) {
        group->addButton(button);
    }
    return group;
}

// The row has no parent yet: the caller must hand it to addLayout, which takes ownership. The
// stretch at the end keeps the widgets together on the left.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets) {
        row->addWidget(widget);
    }
    row->addStretch();
    return row;
}

} // namespace

TFormObjectPropMultiPics::TFormObjectPropMultiPics(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormObjectPropMultiPics"));
    setWindowTitle(QStringLiteral("Multiple Pictures"));
    // The order matters: ResetSettings ends in SetupEnabled, which asks the IsLibraryEditable hook
    // and touches nearly every control, so hooks and controls must both exist by then.
    InitHooks();
    CreateControls();
    ResetSettings();
}

void TFormObjectPropMultiPics::InitHooks() {
    // The global is read at each call and not captured here, so the pane may be built before the
    // album view exists. A caller can therefore get nil.
    AlbumView = [] { return FormAlbumView; };
    RefreshDisplayedPics = [] {
        // Without a main window, or when the current view is not a TFormBaseView, the cast yields
        // nil and the refresh is skipped.
        if (auto* view =
                FormMainFrm ? dynamic_cast<TFormBaseView*>(FormMainFrm->GetCurrentBaseView()) : nullptr) {
            view->RefreshDisplayedPics();
        }
    };
    ShowError = [](const QString& text) { ShowProgramMessage(QStringLiteral("Error"), text, true); };
    // The view base class's rule: a picture published anew gets the preferences' web reduction
    // and compression; a video is sent as it is.
    ChangePublishedValue = [](TPict& pict, int mode) {
        // An unchanged mode leaves the picture alone, so applying the same choice again does not
        // overwrite a reduction or compression set since.
        if (pict.Data.published == mode) {
            return;
        }
        if (IsVideoFile(pict.FileName())) {
            pict.SetWebReduce(0);
        } else if (mode != 0 && pict.Data.published == 0 && AmPrefs) {
            // Reached only when going from 0 to published. From 0 to 1 the preferences are taken
            // over; from 1 to 2 the picture keeps its own values. The old mode decides this, so
            // SetPublishedToWeb has to come last.
            pict.SetWebReduce(AmPrefs->ShrinkType);
            pict.SetWebCompression(AmPrefs->WebCompress);
        }
        pict.SetPublishedToWeb(quint8(mode));
    };
    IsLibraryEditable = [] {
        // A missing database counts as writable and a missing main window as having its watch
        // folder, so the pane stays usable when neither has been created.
        return (!LibraryDb || !LibraryDb->IsReadOnly()) && (!FormMainFrm || FormMainFrm->IsWatchDirAvail());
    };
    LastMapPosition = [] { return TMapPosition{38, -97, 3}; };
}

// Header and button row lie outside the scroll area, so "Apply" and "Reset" stay in reach however
// far the fields are scrolled. The pane owns the controls through their Qt parents.
void TFormObjectPropMultiPics::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("PanelHeader"));
    header->setFrameShape(QFrame::StyledPanel);
    auto* headerLayout = new QVBoxLayout(header);
    LblHeader = new QLabel(QStringLiteral("Multi Picture Properties"), header);
    QFont bold = LblHeader->font();
    bold.setBold(true);
    LblHeader->setFont(bold);
    BtnShowProperties = new QPushButton(QStringLiteral("Show Picture Properties"), header);
    headerLayout->addWidget(LblHeader);
    headerLayout->addWidget(BtnShowProperties);
    layout->addWidget(header);
    // Signal to signal: the pane hides nothing itself and only passes the click on to whoever is
    // connected.
    connect(BtnShowProperties, &QPushButton::clicked, this, &TFormObjectPropMultiPics::HidePropertiesClicked);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setWidgetResizable(true);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    // The pane is narrow: the fields take its width and only scroll up and down.
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* fields = new QWidget(ScrollBox);
    auto* column = new QVBoxLayout(fields);

    cbChangeCaption = new QCheckBox(QStringLiteral("Change caption"), fields);
    MemoCaption = MakeMemo(fields);
    cbUseFilenames = new QCheckBox(QStringLiteral("Use filenames (If empty)"), fields);
    column->addWidget(cbChangeCaption);
    column->addWidget(MemoCaption);
    column->addWidget(cbUseFilenames);

    cbChangeComment = new QCheckBox(QStringLiteral("Change comment"), fields);
    MemoComment = MakeMemo(fields);
    column->addWidget(cbChangeComment);
    column->addWidget(MemoComment);

    cbChangeKeywords = new QCheckBox(QStringLiteral("Change keywords"), fields);
    MemoKeywords = MakeMemo(fields);
    LblSelectKeywords = MakeLink(QStringLiteral("Click to select"), fields);
    rbKeywordAdd = new QRadioButton(QStringLiteral("Add"), fields);
    rbKeywordRemove = new QRadioButton(QStringLiteral("Remove"), fields);
    rbKeywordReplace = new QRadioButton(QStringLiteral("Replace"), fields);
    Group(fields, {rbKeywordAdd, rbKeywordRemove, rbKeywordReplace});
    column->addWidget(cbChangeKeywords);
    column->addWidget(MemoKeywords);
    column->addWidget(LblSelectKeywords);
    column->addLayout(Row({rbKeywordAdd, rbKeywordRemove, rbKeywordReplace}));
    // The link's target text is dropped; the click alone counts.
    connect(LblSelectKeywords, &QLabel::linkActivated, this, [this] { LblSelectKeywordsClick(); });

    cbChangeDates = new QCheckBox(QStringLiteral("Change dates"), fields);
    column->addWidget(cbChangeDates);
    column->addWidget(CreateDatePanels(fields));

    cbChangeAuthor = new QCheckBox(QStringLiteral("Change author"), fields);
    EditAuthor = MakeEdit(fields, 32);
    cbChangeCopyright = new QCheckBox(QStringLiteral("Change copyright"), fields);
    EditCopyright = MakeEdit(fields, 128);
    column->addWidget(cbChangeAuthor);
    column->addWidget(EditAuthor);
    column->addWidget(cbChangeCopyright);
    column->addWidget(EditCopyright);

    cbChangeRating = new QCheckBox(QStringLiteral("Change rating"), fields);
    RatingStars = new TRatingChanger(fields);
    RatingStars->setToolTip(QStringLiteral("Click on stars to change rating"));
    column->addWidget(cbChangeRating);
    column->addWidget(RatingStars);

    cbChangePublished = new QCheckBox(QStringLiteral("Change published"), fields);
    rbNotPublished = new QRadioButton(QStringLiteral("Not pub."), fields);
    rbPublic = new QRadioButton(QStringLiteral("Public"), fields);
    rbPrivate = new QRadioButton(QStringLiteral("Private"), fields);
    Group(fields, {rbNotPublished, rbPublic, rbPrivate});
    column->addWidget(cbChangePublished);
    column->addLayout(Row({rbNotPublished, rbPublic, rbPrivate}));

    cbChangeCompression = new QCheckBox(QStringLiteral("Change Compression"), fields);
    column->addWidget(cbChangeCompression);
    column->addWidget(CreateCompressionControls(fields));

    cbChangeGps = new QCheckBox(QStringLiteral("Change GPS location"), fields);
    LblSelectLocation = MakeLink(QStringLiteral("Select location"), fields);
    column->addWidget(cbChangeGps);
    column->addWidget(LblSelectLocation);
    column->addStretch();
    connect(LblSelectLocation, &QLabel::linkActivated, this, [this] { LblSelectLocationClick(); });

    ScrollBox->setWidget(fields);
    layout->addWidget(ScrollBox, 1);

    PanelBottom = new QWidget(this);
    BtnApply = new QPushButton(QStringLiteral("Apply"), PanelBottom);
    BtnReset = new QPushButton(QStringLiteral("Reset"), PanelBottom);
    auto* bottom = new QHBoxLayout(PanelBottom);
    bottom->addStretch();
    bottom->addWidget(BtnApply);
    bottom->addWidget(BtnReset);
    bottom->addStretch();
    layout->addWidget(PanelBottom);
    connect(BtnApply, &QPushButton::clicked, this, [this] { BtnApplyClick(); });
    connect(BtnReset, &QPushButton::clicked, this, [this] { ResetSettings(); });

    // Every click of a box, a radio button or the "Resize" list sets the editors up again.
    for (QAbstractButton* button : fields->findChildren<QAbstractButton*>()) {
        // The search is recursive and so includes the buttons inside the date panels, but not
        // "Apply" and "Reset", which are outside the fields. The clicked signal comes from the
        // user only, not from setChecked, so code that ticks boxes must call SetupEnabled itself,
        // as ResetSettings does.
        connect(button, &QAbstractButton::clicked, this, [this] { SetupEnabled(); });
    }
    // Connected last on purpose: filling an empty list already changes its index, which would run
    // SetupEnabled on a half-built pane. Unlike clicked, this signal also fires when code changes
    // the index.
    connect(cbResize, &QComboBox::currentIndexChanged, this, [this] { SetupEnabled(); });
}

// All three panels are placed below one another in the same layout; SetupEnabled then shows just
// the one whose radio button is checked, so the hidden ones take no space.
QWidget* TFormObjectPropMultiPics::CreateDatePanels(QWidget* parent) {
    auto* panel = new QWidget(parent);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    rbDateOffset = new QRadioButton(QStringLiteral("Offset"), panel);
    rbDateFile = new QRadioButton(QStringLiteral("File date"), panel);
    rbDateExact = new QRadioButton(QStringLiteral("Exact"), panel);
    Group(panel, {rbDateOffset, rbDateFile, rbDateExact});
    layout->addLayout(Row({rbDateOffset, rbDateFile, rbDateExact}));

    PanelOffset = new QWidget(panel);
    auto* offsets = new QGridLayout(PanelOffset);
    offsets->setContentsMargins(0, 0, 0, 0);
    rbOffsetAdd = new QRadioButton(QStringLiteral("Add"), PanelOffset);
    rbOffsetSub = new QRadioButton(QStringLiteral("Sub."), PanelOffset);
    Group(PanelOffset, {rbOffsetAdd, rbOffsetSub});
    offsets->addWidget(rbOffsetAdd, 0, 0, 1, 2);
    offsets->addWidget(rbOffsetSub, 0, 2, 1, 2);
    for (int i = 0; i < 6; ++i) {
        SpinOffsets[i] = new QSpinBox(PanelOffset);
        // No negative values: the direction comes from the "Add" and "Sub." buttons, for all six
        // fields together.
        SpinOffsets[i]->setRange(0, 99);
        // Row 0 holds the two radio buttons, then come two rows of three caption and spin box
        // pairs. For i = 4 ("Mi") the row is 1 + 4 / 3 = 2 and the caption's column (4 % 3) * 2 =
        // 2, with the spin box in column 3.
        const int row = 1 + i / 3;
        const int col = (i % 3) * 2;
        offsets->addWidget(new QLabel(QLatin1String(kOffsetCaptions[i]), PanelOffset), row, col);
        offsets->addWidget(SpinOffsets[i], row, col + 1);
    }
    layout->addWidget(PanelOffset);

    PanelFileDate = new QWidget(panel);
    (new QVBoxLayout(PanelFileDate))
        ->addWidget(new QLabel(QStringLiteral("Set picture date = file date"), PanelFileDate));
    // The layout was created above without a name; giving it the panel in its constructor
    // installed it, so layout() is not nil here.
    PanelFileDate->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PanelFileDate);

    PanelExact = new QWidget(panel);
    auto* exact = new QGridLayout(PanelExact);
    exact->setContentsMargins(0, 0, 0, 0);
    EditDate = MakeEdit(PanelExact);
    BtnCalendar = new QPushButton(QStringLiteral("..."), PanelExact);
    BtnCalendar->setToolTip(QStringLiteral("Picture Date"));
    BtnCalendar->setMaximumWidth(28);
    EditTime = MakeEdit(PanelExact);
    exact->addWidget(new QLabel(QStringLiteral("Date"), PanelExact), 0, 0);
    exact->addWidget(EditDate, 0, 1);
    exact->addWidget(BtnCalendar, 0, 2);
    exact->addWidget(new QLabel(QStringLiteral("Time"), PanelExact), 1, 0);
    exact->addWidget(EditTime, 1, 1);
    layout->addWidget(PanelExact);
    connect(BtnCalendar, &QPushButton::clicked, this, [this] { BtnCalendarClick(); });
    return panel;
}

QWidget* TFormObjectPropMultiPics::CreateCompressionControls(QWidget* parent) {
    auto* panel = new QWidget(parent);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    cbResize = new QComboBox(panel);
    for (const char* item : kResizeItems) {
        cbResize->addItem(QLatin1String(item));
    }
    cbCompress = new QComboBox(panel);
    for (const char* item : kCompressItems) {
        cbCompress->addItem(QLatin1String(item));
    }
    for (QComboBox* list : {cbResize, cbCompress}) {
        // The width follows the minimum of 8 characters and not the longest entry. Otherwise "Full
        // size (Convert only)" could make the fields wider than the pane, which has no horizontal
        // scroll bar.
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(8);
    }
    LblCompress = new QLabel(QStringLiteral("Compress"), panel);
    grid->addWidget(new QLabel(QStringLiteral("Resize"), panel), 0, 0);
    grid->addWidget(cbResize, 0, 1);
    grid->addWidget(LblCompress, 1, 0);
    grid->addWidget(cbCompress, 1, 1);
    grid->setColumnStretch(1, 1);
    return panel;
}

// SetupEnabled and ResetSettings both rely on this list. A new "Change" box that is missing here
// would not enable "Apply" and would stay ticked after "Reset".
QList<QCheckBox*> TFormObjectPropMultiPics::ChangeBoxes() const {
    return {cbChangeCaption,   cbChangeComment, cbChangeKeywords,  cbChangeDates,       cbChangeAuthor,
            cbChangeCopyright, cbChangeRating,  cbChangePublished, cbChangeCompression, cbChangeGps};
}

void TFormObjectPropMultiPics::ShowPics(const std::vector<TPict*>& picts, TCvIndexFile* index,
                                        bool becameCurrent) {
    PlainGuard("FormObjectPropMultiPics.ShowPics: ", [&] {
        // While the pane stays current and only the selection changes, the chosen location is
        // kept.
        if (becameCurrent) {
            FLocationChosen = false;
        }
        // Only the pointers are copied. They stay valid only as long as the library keeps the
        // pictures, so ApplyPendingEdits must run before any of them is deleted.
        FPicts = picts;
        FIndex = index;
        LblHeader->setText(QString::number(FPicts.size()) + " pictures selected.");
        // Brings the location link's caption up to date, and asks again whether the library is
        // editable, which may have changed since the last selection.
        SetupEnabled();
    });
}

void TFormObjectPropMultiPics::ApplyPendingEdits() {
    // With the list empty, MapStartFor falls back to the last map position, so the location link
    // does not touch a picture that is gone.
    FPicts.clear();
    FIndex = nullptr;
}

// Derives the state of the controls afresh from the ticks, the radio buttons and the hooks, and
// changes none of the settings. It can therefore be called at any time and any number of times
// once the controls exist.
void TFormObjectPropMultiPics::SetupEnabled() {
    // An unset hook counts as editable. The answer is taken once, so all controls of this run
    // agree.
    const bool editable = !IsLibraryEditable || IsLibraryEditable();
    bool anyTicked = false;
    for (QCheckBox* box : ChangeBoxes()) {
        box->setEnabled(editable);
        // Ticks count even while the library is not editable: they are kept and work again as soon
        // as it is, while "Apply" stays off in the meantime.
        anyTicked = anyTicked || box->isChecked();
    }
    const auto on = [editable](QCheckBox* box) { return editable && box->isChecked(); };

    cbUseFilenames->setEnabled(on(cbChangeCaption));
    // Filenames and typed text exclude each other. The memo is only disabled, so its text is back
    // when "Use filenames" is unticked.
    MemoCaption->setEnabled(on(cbChangeCaption) && !cbUseFilenames->isChecked());
    MemoComment->setEnabled(on(cbChangeComment));
    for (QWidget* w :
         std::initializer_list<QWidget*>{MemoKeywords, rbKeywordAdd, rbKeywordRemove, rbKeywordReplace}) {
        w->setEnabled(on(cbChangeKeywords));
    }
    SetupLink(LblSelectKeywords, QStringLiteral("Click to select"),
              on(cbChangeKeywords) && bool(SelectKeywords));

    const bool dates = on(cbChangeDates);
    // PanelExact is not disabled as a whole; its edits are listed singly because the calendar
    // button beside them also depends on its own hook.
    for (QWidget* w : std::initializer_list<QWidget*>{rbDateOffset, rbDateFile, rbDateExact, PanelOffset,
                                                      PanelFileDate, EditDate, EditTime}) {
        w->setEnabled(dates);
    }
    BtnCalendar->setEnabled(dates && bool(EditControlDate));
    // Visibility follows the radio buttons alone. With "Change dates" unticked the chosen panel
    // remains visible but greyed, so the layout does not jump when the box is ticked.
    PanelOffset->setVisible(rbDateOffset->isChecked());
    PanelFileDate->setVisible(rbDateFile->isChecked());
    PanelExact->setVisible(rbDateExact->isChecked());

    EditAuthor->setEnabled(on(cbChangeAuthor));
    EditCopyright->setEnabled(on(cbChangeCopyright));
    RatingStars->setEnabled(on(cbChangeRating));
    for (QWidget* w : std::initializer_list<QWidget*>{rbNotPublished, rbPublic, rbPrivate}) {
        w->setEnabled(on(cbChangePublished));
    }
    cbResize->setEnabled(on(cbChangeCompression));
    // Index 0, "Use original file", leaves no compression to choose; every later entry does, "Full
    // size (Convert only)" included.
    const bool compress = on(cbChangeCompression) && cbResize->currentIndex() > 0;
    cbCompress->setEnabled(compress);
    LblCompress->setEnabled(compress);
    SetupLink(LblSelectLocation,
              FLocationChosen ? QStringLiteral("Change location") : QStringLiteral("Select location"),
              on(cbChangeGps) && bool(GetGPSLocation));

    // One ticked box is enough for both buttons. Text typed before its box was unticked does not
    // count.
    BtnApply->setEnabled(editable && anyTicked);
    BtnReset->setEnabled(editable && anyTicked);
}

void TFormObjectPropMultiPics::ResetSettings() {
    for (QCheckBox* box : ChangeBoxes()) {
        box->setChecked(false);
    }
    cbUseFilenames->setChecked(false);
    for (QPlainTextEdit* memo : {MemoCaption, MemoComment, MemoKeywords}) {
        memo->clear();
    }
    for (QLineEdit* edit : {EditDate, EditTime, EditAuthor, EditCopyright}) {
        edit->clear();
    }
    for (QSpinBox* spin : SpinOffsets) {
        spin->setValue(0);
    }
    // In an exclusive group, checking one button clears the others, so one call for each group is
    // enough.
    rbOffsetAdd->setChecked(true);
    rbDateExact->setChecked(true);
    RatingStars->SetRating(0);
    rbKeywordAdd->setChecked(true);
    rbNotPublished->setChecked(true);
    cbResize->setCurrentIndex(0);
    cbCompress->setCurrentIndex(kDefaultCompressIndex);
    // Needed because setChecked emits no clicked signal: without this call the editors and buttons
    // would keep the state from before the reset.
    SetupEnabled();
}

void TFormObjectPropMultiPics::LblSelectKeywordsClick() {
    PlainGuard("TFormObjectPropMultiPics.LblSelectKeywordsClick: ", [&] {
        // The dialog works on a copy, and the memo is overwritten only when it returns true, so
        // cancelling keeps the typed keywords.
        QString keywords = MemoKeywords->toPlainText();
        if (SelectKeywords && SelectKeywords(keywords)) {
            MemoKeywords->setPlainText(keywords);
        }
    });
}

void TFormObjectPropMultiPics::BtnCalendarClick() {
    PlainGuard("FormObjectPropMultiPics.BtnCalendarClick: ", [&] {
        // The dialog gets the edit itself, so nothing is copied back here and its result is not
        // needed.
        if (EditControlDate) {
            EditControlDate(*EditDate);
        }
    });
}

// Pictures without a location are skipped and do not prevent a shared place. Two pictures at
// 48.2/16.4 and one without a location start the map at 48.2/16.4 with the first one's zoom; were
// one of the two at 48.3, the last map position would be used.
TMapPosition TFormObjectPropMultiPics::MapStartFor(const std::vector<TPict*>& picts,
                                                   const TMapPosition& lastMapPosition) {
    const TPict* first = nullptr;
    for (const TPict* pict : picts) {
        if (!pict->HasGPSLocation()) {
            continue;
        }
        if (!first) {
            first = pict;
        } else if (pict->gps_latitude != first->gps_latitude || pict->gps_longitude != first->gps_longitude) {
            // The coordinates are compared exactly, so the smallest difference counts as another
            // place. The zoom is not compared.
            return lastMapPosition;
        }
    }
    // Nil here means that the list was empty or that no picture in it has a location.
    return first ? TMapPosition{first->gps_latitude, first->gps_longitude, first->gps_zoom} : lastMapPosition;
}

void TFormObjectPropMultiPics::LblSelectLocationClick() {
    PlainGuard("FormObjectPropMultiPics.LblSelectLocationClick: ", [&] {
        if (!GetGPSLocation) {
            return;
        }
        // A place chosen earlier wins over the pictures' own, so opening the map again continues
        // from there. Otherwise the selection decides, with a zero position as the last resort
        // when no hook supplies one.
        TMapPosition position =
            FLocationChosen ? FLocation
                            : MapStartFor(FPicts, LastMapPosition ? LastMapPosition() : TMapPosition{});
        if (GetGPSLocation(position, QStringLiteral("Select the location to assign to the images."))) {
            // The choice is only remembered in the pane; following the link changes no picture.
            // After a cancelled dialog the earlier choice stays.
            FLocation = position;
            FLocationChosen = true;
        }
        SetupEnabled();
    });
}

void TFormObjectPropMultiPics::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TFormObjectPropMultiPics::FormResize() {
    // The three memos share what is left of the height. With a scroll area of 600 and a button row
    // of 40, each gets (600 - 40 - 130) / 3 = 143; with 200 the result is 10, so the minimum of 21
    // applies.
    const int height = std::max(kMinMemoHeight, (ScrollBox->height() - PanelBottom->height() - 130) / 3);
    for (QPlainTextEdit* memo : {MemoCaption, MemoComment, MemoKeywords}) {
        // A fixed height stops the column layout from stretching or squeezing the memos; what does
        // not fit is reached by scrolling.
        memo->setFixedHeight(height);
    }
}
