// The picture property pane's controls: the header, the four pages and the preview below them.
#include "dialogs/properties/ObjectPropPicture.h"

#include "Library/Utils/pict/PictRoutines.h"
#include "controls/RatingChanger.h"
#include "controls/viewer/PicViewer.h"
#include "dialogs/properties/FitMemoScrollBars.h"
#include "dialogs/viewer/ChooseVideoFrame.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Builds the pane's widgets and joins them to the methods that serve them. The constructor makes
// the header, then the four pages in a tab widget, then the preview, which shares a splitter with
// the tabs; after that it connects the edits and does a first fill. The Create methods store the
// widgets in members that the filling and saving code uses, so they have to run before either.
// Small helpers give links, memos, read-only fields and header bars a common set-up; a link is a
// rich text label whose anchor leads nowhere and just triggers linkActivated.
QLabel* Link(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()));
    return label;
}

// Without a horizontal bar, long lines have to wrap, which is QPlainTextEdit's default. The low
// minimum height lets the layout shrink an empty memo to about one line.
QPlainTextEdit* Memo(QWidget* parent, const char* name) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QLatin1String(name));
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setMinimumHeight(21);
    KeepMemoScrollBarsFitted(*memo);
    return memo;
}

// Read-only rather than disabled, so the user can still select and copy the value.
QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    return edit;
}

QWidget* HeaderPanel(QWidget* parent, const char* name) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(name));
    // Lets a style sheet's background be painted on a plain QWidget; the object name gives the
    // sheet something to select by.
    panel->setAttribute(Qt::WA_StyledBackground);
    return panel;
}

} // namespace

// The order matters: the preview's splitter takes in PageControl, and ConnectGeneralEdits and
// ShowPageGeneral use fields that the Create methods make.
TFormObjectPropPicture::TFormObjectPropPicture(QWidget* parent) : QWidget(parent) {
    // Set before the first fill, which enables the video link only when this callback exists. The
    // leading :: is needed because the member hides the free function of the same name.
    ChooseVideoFrame = [](const QString& fileName, double position) {
        return ::ChooseVideoFrame(fileName, position);
    };
    setObjectName(QStringLiteral("FormObjectPropPicture"));
    setWindowTitle(QStringLiteral("Picture Object Properties"));
    CreateHeader();
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    // The order of the tabs fixes their indexes, which pgGeneral below and the page number given
    // to PageChanged rely on. A tab inserted in between would shift them.
    PageControl->addTab(CreateGeneralPage(), QStringLiteral("General"));
    PageControl->addTab(CreateFilePage(), QStringLiteral("File"));
    PageControl->addTab(CreateMetadataPage(), QStringLiteral("Metadata"));
    PageControl->addTab(CreateAlbumsPage(), QStringLiteral("Albums"));
    PageControl->setCurrentIndex(pgGeneral);
    CreatePreview();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // CreateHeader keeps no member for its panel, so the panel is reached through the title label
    // it contains.
    layout->addWidget(LabelTitle->parentWidget());
    // The stretch of 1 gives the splitter the height that the header does not need.
    layout->addWidget(PreviewSplitter, 1);

    ConnectGeneralEdits();
    // Connected after the tabs are added and selected, as QTabWidget emits currentChanged for its
    // first tab too and PageChanged would otherwise run during construction.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int page) { PageChanged(page); });
    // Without a picture this empties the fields and hides those that do not apply, so the pane
    // starts in a consistent state.
    ShowPageGeneral();
}

TFormObjectPropPicture::~TFormObjectPropPicture() {
    // Runs while the child widgets still exist: QWidget's own destructor deletes them after this
    // body has finished.
    FreeVideoPreview();
}

// A disabled link gets no anchor, so it cannot emit linkActivated. The text is escaped in both
// cases because labels made by Link always read it as rich text: "A & B" has to be passed as "A
// &amp; B".
void TFormObjectPropPicture::SetLink(QLabel* label, const QString& text, bool enabled) {
    label->setEnabled(enabled);
    label->setText(enabled ? QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped())
                           : text.toHtmlEscaped());
}

void TFormObjectPropPicture::CreateHeader() {
    QWidget* header = HeaderPanel(this, "PanelHeader");
    LabelTitle = new QLabel(QStringLiteral("Picture Properties"), header);
    QFont bold = LabelTitle->font();
    bold.setBold(true);
    LabelTitle->setFont(bold);
    BtnViewLeft = new QToolButton(header);
    BtnViewLeft->setArrowType(Qt::LeftArrow);
    // Off until SetViewActions supplies an action; from then on the action decides whether the
    // button is enabled.
    BtnViewLeft->setEnabled(false);
    BtnViewRight = new QToolButton(header);
    BtnViewRight->setArrowType(Qt::RightArrow);
    BtnViewRight->setEnabled(false);
    BtnHideProperties = new QToolButton(header);
    BtnHideProperties->setText(QStringLiteral("x"));
    BtnHideProperties->setToolTip(QStringLiteral("Show Picture Properties"));
    connect(BtnHideProperties, &QToolButton::clicked, this, [this] {
        // The callback is optional; without it a click does nothing.
        if (HideProperties) {
            HideProperties();
        }
    });
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(6, 2, 2, 2);
    row->addWidget(LabelTitle, 1);
    row->addWidget(BtnViewLeft);
    row->addWidget(BtnViewRight);
    row->addWidget(BtnHideProperties);
}

// A default action takes over the button's text, icon, tooltip and enabled state, so the arrows
// are set once more afterwards to keep them as the buttons' look. The buttons do not own the
// actions.
void TFormObjectPropPicture::SetViewActions(QAction* left, QAction* right) {
    BtnViewLeft->setDefaultAction(left);
    BtnViewRight->setDefaultAction(right);
    BtnViewLeft->setArrowType(Qt::LeftArrow);
    BtnViewRight->setArrowType(Qt::RightArrow);
}

QWidget* TFormObjectPropPicture::CreateGeneralPage() {
    ScrollGeneral = new QScrollArea(this);
    ScrollGeneral->setObjectName(QStringLiteral("ScrollGeneral"));
    // The content follows the pane's width, so the fields widen with it and scrolling sets in when
    // the height is too small.
    ScrollGeneral->setWidgetResizable(true);
    ScrollGeneral->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(ScrollGeneral);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(5, 6, 5, 6);
    column->setSpacing(2);

    LabelCaption = new QLabel(QStringLiteral("Caption"), content);
    MemoCaption = Memo(content, "MemoCaption");
    // A tab moves to the next field: captions hold no tab characters.
    MemoCaption->setTabChangesFocus(true);
    LabelComment = new QLabel(QStringLiteral("Notes/Comment"), content);
    MemoComment = Memo(content, "MemoComment");
    LabelKeywords = new QLabel(QStringLiteral("Keywords/Tags"), content);
    LinkSelectKeywords = Link(QStringLiteral("Click to select"), content);
    LinkSelectKeywords->setObjectName(QStringLiteral("LinkSelectKeywords"));
    MemoKeywords = Memo(content, "MemoKeywords");
    // QPlainTextEdit has no editingFinished signal as QLineEdit has, so the pane watches the
    // memo's events to notice when it is left.
    MemoKeywords->installEventFilter(this);

    column->addWidget(LabelCaption);
    column->addWidget(MemoCaption);
    column->addSpacing(4);
    column->addWidget(LabelComment);
    column->addWidget(MemoComment);
    column->addSpacing(4);
    auto* keywordRow = new QHBoxLayout;
    keywordRow->addWidget(LabelKeywords);
    keywordRow->addStretch();
    keywordRow->addWidget(LinkSelectKeywords);
    column->addLayout(keywordRow);
    column->addWidget(MemoKeywords);
    column->addSpacing(6);
    column->addWidget(CreateBottomPanel());
    // Takes up spare height at the end, which keeps the fields together at the top.
    column->addStretch();
    // Done after the layout is filled; QScrollArea needs the content's layout to be in place
    // before it takes the widget over.
    ScrollGeneral->setWidget(content);
    return ScrollGeneral;
}

QWidget* TFormObjectPropPicture::CreateBottomPanel() {
    PanelBottom = new QWidget(this);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    auto* form = new QGridLayout(PanelBottom);
    form->setContentsMargins(0, 0, 0, 0);
    int row = 0;
    // Adds a caption and a field on the next grid row. The field spans columns 1 and 2 unless an
    // extra widget takes column 2, as the calendar button does beside the date. The label is
    // returned because a caption must be hidden together with its field, which Resize and Compress
    // need.
    const auto addRow = [&](const QString& caption, QWidget* field, QWidget* extra = nullptr) {
        auto* label = new QLabel(caption, PanelBottom);
        form->addWidget(label, row, 0);
        form->addWidget(field, row, 1, 1, extra ? 1 : 2);
        if (extra) {
            form->addWidget(extra, row, 2);
        }
        ++row;
        return label;
    };
    // Read-only because its text comes from the library's automatic keywords; the user's own are
    // edited in MemoKeywords.
    EditAutoTags = ReadOnlyEdit(PanelBottom, "EditAutoTags");
    addRow(QStringLiteral("Auto tags"), EditAutoTags);
    EditDate = new QLineEdit(PanelBottom);
    EditDate->setObjectName(QStringLiteral("EditDate"));
    BtnCalendar = new QToolButton(PanelBottom);
    BtnCalendar->setText(QStringLiteral("..."));
    BtnCalendar->setObjectName(QStringLiteral("BtnCalendar"));
    addRow(QStringLiteral("Date"), EditDate, BtnCalendar);
    EditTime = new QLineEdit(PanelBottom);
    EditTime->setObjectName(QStringLiteral("EditTime"));
    addRow(QStringLiteral("Time"), EditTime);
    EditAuthor = new QLineEdit(PanelBottom);
    EditAuthor->setObjectName(QStringLiteral("EditAuthor"));
    // QLineEdit enforces the limit on typing and pasting itself, so no trimming slot like the
    // comment memo's is needed.
    EditAuthor->setMaxLength(32);
    addRow(QStringLiteral("Author"), EditAuthor);
    EditCopyright = new QLineEdit(PanelBottom);
    EditCopyright->setObjectName(QStringLiteral("EditCopyright"));
    EditCopyright->setMaxLength(128);
    addRow(QStringLiteral("Copyright"), EditCopyright);
    RatingCtl = new TRatingChanger(PanelBottom);
    RatingCtl->setObjectName(QStringLiteral("RatingCtl"));
    RatingCtl->setToolTip(QStringLiteral("Click on stars to change rating"));
    addRow(QStringLiteral("Rating"), RatingCtl);
    // The text is a placeholder until SetupLocationLink sets wording and state to suit the
    // picture.
    LinkLocation = Link(QStringLiteral("GPS Location not assigned."), PanelBottom);
    LinkLocation->setObjectName(QStringLiteral("LinkLocation"));
    addRow(QStringLiteral("Location"), LinkLocation);

    auto* radios = new QWidget(PanelBottom);
    auto* radioRow = new QHBoxLayout(radios);
    radioRow->setContentsMargins(0, 0, 0, 0);
    RbNotPub = new QRadioButton(QStringLiteral("Not Pub."), radios);
    RbPublic = new QRadioButton(QStringLiteral("Public"), radios);
    RbPrivate = new QRadioButton(QStringLiteral("Private"), radios);
    PublishGroup = new QButtonGroup(this);
    // The ids are the values kept in the record's published field and are what idClicked hands to
    // rbChangePublished, so they must stay in step with PublishedState.
    PublishGroup->addButton(RbNotPub, 0);
    PublishGroup->addButton(RbPublic, 1);
    PublishGroup->addButton(RbPrivate, 2);
    for (QRadioButton* rb : {RbNotPub, RbPublic, RbPrivate}) {
        radioRow->addWidget(rb);
    }
    // Comes before ConnectGeneralEdits, and checking a button from code emits no idClicked in any
    // case.
    RbNotPub->setChecked(true);
    // Placed directly instead of through addRow, since the buttons span the three columns without
    // a caption; row still has to be advanced for the rows below.
    form->addWidget(radios, row++, 0, 1, 3);

    CbResize = new QComboBox(PanelBottom);
    CbResize->setObjectName(QStringLiteral("CbResize"));
    // An entry's position is the number stored in the record's web_reduce: 0 keeps the original
    // file, 1 converts without resizing, 2 is 640x480 and 8 is 2560x1920. Reordering or inserting
    // entries would change the meaning of stored values; a new size belongs at the end.
    CbResize->addItems({QStringLiteral("Use original file"), QStringLiteral("Full size (Convert only)"),
                        QStringLiteral("640x480"), QStringLiteral("800x600"), QStringLiteral("1024x768"),
                        QStringLiteral("1280x1024"), QStringLiteral("1600x1200"), QStringLiteral("2048x1536"),
                        QStringLiteral("2560x1920")});
    // The label is kept so that SetupPublishedFields can hide it along with the list.
    LabelResize = addRow(QStringLiteral("Resize"), CbResize);
    CbCompress = new QComboBox(PanelBottom);
    CbCompress->setObjectName(QStringLiteral("CbCompress"));
    QStringList compressions;
    // The entries must follow the same index order as CompressionIndexToQuality, which turns the
    // chosen position into the stored quality and back.
    LoadListWithCompressions(compressions);
    CbCompress->addItems(compressions);
    LabelCompress = addRow(QStringLiteral("Compress"), CbCompress);
    // Made for every picture, but ShowPageGeneral shows it for video files only.
    LinkVideoFrame = Link(QStringLiteral("Select thumbnail for video..."), PanelBottom);
    LinkVideoFrame->setObjectName(QStringLiteral("LinkVideoFrame"));
    form->addWidget(LinkVideoFrame, row++, 0, 1, 3);
    // The middle column gets the spare width, so captions and the calendar button keep their
    // natural size.
    form->setColumnStretch(1, 1);
    return PanelBottom;
}

QWidget* TFormObjectPropPicture::CreateFilePage() {
    // Scrolled, so that the preview below can take the height the user gives it.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    MemoFormat = new QPlainTextEdit(page);
    MemoFormat->setObjectName(QStringLiteral("MemoFormat"));
    MemoFormat->setReadOnly(true);
    MemoFormat->setMaximumHeight(48);
    form->addRow(QStringLiteral("Format"), MemoFormat);
    // Pairs a caption with the address of the member that receives the field, so the loop can both
    // create the widget and store it. The caption also becomes the object name: "Folder" fills
    // EditFolder with a field named "Folder". The rows appear in the table's order.
    const std::pair<const char*, QLineEdit**> edits[] = {
        {"Filename", &EditFilename},    {"Folder", &EditFolder}, {"Filesize", &EditFilesize},
        {"Picture ID", &EditPictureId}, {"CRC32", &EditCrc},     {"Modified", &EditModified},
        {"Created", &EditCreated}};
    for (const auto& [caption, edit] : edits) {
        *edit = ReadOnlyEdit(page, caption);
        form->addRow(QLatin1String(caption), *edit);
    }
    CbReadOnly = new QCheckBox(QStringLiteral("Read only"), page);
    // Shows the file's state and cannot be clicked, so no handler is needed.
    CbReadOnly->setEnabled(false);
    form->addRow(QString(), CbReadOnly);
    EditDimension = ReadOnlyEdit(page, "Dimension");
    form->addRow(QStringLiteral("Dimension"), EditDimension);
    EditImported = ReadOnlyEdit(page, "Imported");
    form->addRow(QStringLiteral("Imported"), EditImported);
    column->addLayout(form);

    auto* group = new QGroupBox(QStringLiteral("Archives containing image"), page);
    // Starts with one empty row and three columns; the labels and widths below go by the same
    // column numbers.
    GridArchives = new QTableWidget(1, 3, group);
    GridArchives->setObjectName(QStringLiteral("GridArchives"));
    GridArchives->setHorizontalHeaderLabels(
        {QStringLiteral("Archive Date"), QStringLiteral("Name"), QStringLiteral("ID")});
    GridArchives->setColumnWidth(0, 125);
    GridArchives->setColumnWidth(1, 250);
    GridArchives->setColumnWidth(2, 240);
    GridArchives->verticalHeader()->setVisible(false);
    // Cells would otherwise open for typing on a double click, with nothing here to store the
    // result.
    GridArchives->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridArchives->setMinimumHeight(100);
    (new QVBoxLayout(group))->addWidget(GridArchives);
    // The group takes the page's spare height, so the archive table grows while the form above
    // keeps its size.
    column->addWidget(group, 1);
    scroll->setWidget(page);
    return scroll;
}

QWidget* TFormObjectPropPicture::CreateMetadataPage() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    ListMetadata = new QTreeWidget(page);
    ListMetadata->setObjectName(QStringLiteral("ListMetadata"));
    ListMetadata->setColumnCount(2);
    ListMetadata->setHeaderHidden(true);
    // Removes the expand arrows from top-level items; together with the small indentation this
    // makes the tree look like a grouped list.
    ListMetadata->setRootIsDecorated(false);
    ListMetadata->setIndentation(8);
    LinkCopyMetadata = Link(QStringLiteral("Copy Metadata to Clipboard"), page);
    LinkCopyMetadata->setObjectName(QStringLiteral("LinkCopyMetadata"));
    // Connected here because ConnectGeneralEdits covers the General page alone.
    connect(LinkCopyMetadata, &QLabel::linkActivated, this, [this] { CopyMetadataClick(); });
    column->addWidget(ListMetadata, 1);
    column->addWidget(LinkCopyMetadata);
    return page;
}

QWidget* TFormObjectPropPicture::CreateAlbumsPage() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    auto* method = new QHBoxLayout;
    method->addWidget(new QLabel(QStringLiteral("Display method"), page));
    RbTree = new QRadioButton(QStringLiteral("Tree"), page);
    RbList = new QRadioButton(QStringLiteral("List"), page);
    // Checked before its toggled signal is connected below, so DisplayMethodChanged does not run
    // while the page is still being built.
    RbTree->setChecked(true);
    method->addWidget(RbTree);
    method->addWidget(RbList);
    method->addStretch();
    column->addLayout(method);

    AlbumNotebook = new QStackedWidget(page);
    // Owned by the pane, as a view does not take ownership of the model it is given.
    AlbumModel = new QStandardItemModel(this);
    TreeAlbums = new QTreeView(AlbumNotebook);
    TreeAlbums->setObjectName(QStringLiteral("pgAlbumTree"));
    TreeAlbums->setModel(AlbumModel);
    TreeAlbums->setHeaderHidden(true);
    // Added first, so the tree is page 0 of the stack and the list with its Remove button is page
    // 1. The initial page 0 matches the checked Tree button.
    AlbumNotebook->addWidget(TreeAlbums);
    auto* listPage = new QWidget(AlbumNotebook);
    listPage->setObjectName(QStringLiteral("pgAlbumList"));
    auto* listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    ListAlbums = new QListWidget(listPage);
    ListAlbums->setObjectName(QStringLiteral("ListAlbums"));
    BtnRemove = new QPushButton(QStringLiteral("Remove"), listPage);
    listColumn->addWidget(ListAlbums, 1);
    listColumn->addWidget(BtnRemove, 0, Qt::AlignHCenter);
    AlbumNotebook->addWidget(listPage);
    AlbumNotebook->setCurrentIndex(0);
    column->addWidget(AlbumNotebook, 1);

    // One connection is enough: the two buttons share a parent and exclude each other, so a switch
    // in either direction toggles RbTree once.
    connect(RbTree, &QRadioButton::toggled, this, [this] { DisplayMethodChanged(); });
    // itemChanged also fires when code alters an item, not just when the user does, so whatever
    // fills the model has to allow for calls to AlbumTreeItemChanged.
    connect(AlbumModel, &QStandardItemModel::itemChanged, this,
            [this](QStandardItem* item) { AlbumTreeItemChanged(item); });
    connect(BtnRemove, &QPushButton::clicked, this, [this] { BtnRemoveClick(); });
    return page;
}

// Needs PageControl to exist, as it becomes the upper part of the splitter. The preview starts
// closed: its header is visible, while the panel and the viewer inside it are hidden.
void TFormObjectPropPicture::CreatePreview() {
    PreviewArea = new QWidget(this);
    PreviewArea->setObjectName(QStringLiteral("PreviewArea"));
    PreviewHeader = HeaderPanel(PreviewArea, "PreviewHeader");
    auto* headerRow = new QHBoxLayout(PreviewHeader);
    headerRow->setContentsMargins(6, 1, 2, 1);
    headerRow->addWidget(new QLabel(QStringLiteral("Preview"), PreviewHeader), 1);
    BtnPreview = new QToolButton(PreviewHeader);
    BtnPreview->setObjectName(QStringLiteral("BtnPreview"));
    BtnPreview->setArrowType(Qt::UpArrow);
    headerRow->addWidget(BtnPreview);
    // One button serves both directions; the current visibility is asked at the click, so no
    // separate state can get out of step.
    connect(BtnPreview, &QToolButton::clicked, this,
            [this] { IsPreviewVisible() ? HidePreview() : ShowPreview(); });

    PreviewPanel = new QWidget(PreviewArea);
    PreviewPanel->setObjectName(QStringLiteral("PreviewPanel"));
    auto* panelLayout = new QVBoxLayout(PreviewPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    Viewer = new TPicViewer(PreviewPanel);
    Viewer->setObjectName(QStringLiteral("PreviewViewer"));
    Viewer->setVisible(false);
    panelLayout->addWidget(Viewer);
    PreviewPanel->setVisible(false);

    auto* areaLayout = new QVBoxLayout(PreviewArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->setSpacing(0);
    areaLayout->addWidget(PreviewHeader);
    // The panel takes the height below the header; while it is hidden, the header row is all that
    // the area shows.
    areaLayout->addWidget(PreviewPanel, 1);

    PreviewSplitter = new QSplitter(Qt::Vertical, this);
    PreviewSplitter->setObjectName(QStringLiteral("PreviewSplitter"));
    // Keeps a drag from squeezing the pages or the preview area to nothing; both stop at their
    // minimum size.
    PreviewSplitter->setChildrenCollapsible(false);
    PreviewSplitter->addWidget(PageControl);
    PreviewSplitter->addWidget(PreviewArea);
    // When the pane is resized the pages take the difference and the preview area keeps its
    // height.
    PreviewSplitter->setStretchFactor(0, 1);
    PreviewSplitter->setStretchFactor(1, 0);
    // Handle 1 is the one between the two parts; handle 0 is never visible in a QSplitter. It is
    // disabled at first because a closed preview has no height to adjust.
    PreviewSplitter->handle(1)->setEnabled(false);
    connect(PreviewSplitter, &QSplitter::splitterMoved, this, [this] { PreviewSplitterMoved(); });

    TimerPreview = new QTimer(this);
    // Starting a running timer again restarts its interval, so quick requests merge into one call:
    // starts at 0, 10 and 15 ms lead to a single TimerPreviewPic at about 35 ms.
    TimerPreview->setSingleShot(true);
    TimerPreview->setInterval(20);
    connect(TimerPreview, &QTimer::timeout, this, [this] { TimerPreviewPic(); });
}
