/*
 * Builds the image editor window and turns its buttons, menus, sliders, keys and close requests
 * into calls on the form's tool, zoom and file routines. The constructor makes the actions first,
 * then the toolbar that shows them, the tool pages and last the viewers. Showing the window starts
 * Timer1, whose handler loads the picture, so SetFiles has to run before that. Edits work on the
 * image box inside FViewer; the form keeps no second copy of its own. Esc, Discard and the close
 * button meet in closeEvent, which asks OkToClose and then sets the dialog result.
 */
#include "dialogs/editor/FixPhoto.h"

#include "Library/Utils/core/errors/CvException.h"
#include "controls/viewer/PicViewer.h"
#include "controls/viewer/RedEyeFixer.h"
#include "dialogs/DialogServices.h"
#include "dialogs/viewer/ImageWindowServices.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Landscape rows put the smaller number first and portrait rows the larger: 4x6 is 4, 6 in
// landscape and 6, 4 in portrait. The pair 0, 0 stands for no restriction. The bound 17 is
// repeated in the header, so adding or removing a row means changing both places; a bound left too
// high would give a last row with a null caption.
const TCropAspect kCropAspects[17] = {
    {"Any", 0, 0},
    {"Landscape - 3.5x5", 3.5, 5},
    {"Landscape - 4x6", 4, 6},
    {"Landscape - 5x7", 5, 7},
    {"Landscape - 8x10", 8, 10},
    {"Landscape - 11x14", 11, 14},
    {"Landscape - 4x3", 3, 4},
    {"Landscape - 16x9", 9, 16},
    {"Portrait - 3.5x5", 5, 3.5},
    {"Portrait - 4x6", 6, 4},
    {"Portrait - 5x7", 7, 5},
    {"Portrait - 8x10", 10, 8},
    {"Portrait - 11x14", 14, 11},
    {"Portrait - 4x3", 4, 3},
    {"Portrait - 16x9", 16, 9},
    {"Square", 1, 1},
    // 8.4, not 8.3: the ratio users have always been given.
    {"A4 - 8.3 x 11.7", 8.4, 11.7},
};

namespace {

// The lambda drops the checked flag that clicked carries, so callers can pass handlers without
// arguments. The button gets its parent through the layout, and the connection ends when context
// is destroyed. Unlike the action and menu helpers below, this one adds no GuardedHandler and does
// not refresh Undo and Redo.
QPushButton* Button(QBoxLayout* row, const QString& caption, QObject* context, std::function<void()> click) {
    auto* button = new QPushButton(caption);
    row->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, context, [click] { click(); });
    return button;
}

// The range goes in before the value because a new QSpinBox allows just 0 to 99 and clamps what it
// is given; a start value of 100 set first would turn into 99.
QSpinBox* Spin(QBoxLayout* row, const QString& label, int low, int high, int value) {
    row->addWidget(new QLabel(label));
    auto* spin = new QSpinBox;
    spin->setRange(low, high);
    spin->setValue(value);
    row->addWidget(spin);
    return spin;
}

} // namespace

// The order of the calls matters: CreateToolbar reads the actions, CreatePages fills Notebook1,
// and the zoom list goes into the combo box that CreateToolbar made. The display panel has stretch
// 1, so it takes the height that the toolbar and the tool page leave.
TFormFixPhoto::TFormFixPhoto(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Edit Image"));
    setObjectName(QStringLiteral("FormFixPhoto"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    CreateActions();
    CreateToolbar();
    layout->addWidget(Toolbar);
    PanelProperties = new QWidget;
    auto* props = new QVBoxLayout(PanelProperties);
    Notebook1 = new QStackedWidget;
    props->addWidget(Notebook1);
    layout->addWidget(PanelProperties);
    PanelImageDisplay = new QWidget;
    auto* display = new QVBoxLayout(PanelImageDisplay);
    display->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PanelImageDisplay, 1);
    CreatePages();

    // FormCreate: the zoom list, the viewers and the red-eye engine.
    SetupZoomDropDown(FZoomItems, FZoomPercents);
    cbZoom->addItems(FZoomItems);
    cbZoom->setMaxVisibleItems(14);
    // Both viewers come from here so that a preview looks the same as the picture it stands in
    // for. They share one layout, which gives no room to a hidden widget, so the viewer that is
    // shown fills the panel. The black palette colour is painted just because auto fill is
    // switched on. MaxScaling is a percentage, and dividing by 100.0 keeps fractions: 250 becomes
    // a limit of 2.5.
    const auto makeViewer = [&] {
        auto* viewer = new TPicViewer(PanelImageDisplay);
        display->addWidget(viewer);
        QPalette pal = viewer->palette();
        pal.setColor(QPalette::Window, Qt::black);
        viewer->setPalette(pal);
        viewer->setAutoFillBackground(true);
        viewer->setCursor(Qt::ArrowCursor);
        viewer->SetExpansionLimit(ImageEditPrefs().MaxScaling / 100.0);
        return viewer;
    };
    FViewer = makeViewer();
    connect(FViewer, &TPicViewer::OnMouseDown, this, &TFormFixPhoto::OnViewerMouseDown);
    connect(FViewer, &TPicViewer::OnZoomSelected, this, &TFormFixPhoto::OnViewerZoomSelected);
    // The preview starts hidden, fits itself to the panel and has no mouse handlers; clicks and
    // zoom selections are taken from FViewer alone.
    FPreview = makeViewer();
    FPreview->ChangeAutoFitValue(true);
    FPreview->hide();
    // The red-eye fixer shares the panel but is not put into its layout, so the layout neither
    // places nor sizes it.
    FRedEye = new TRedEyeFixer(PanelImageDisplay);
    FRedEye->hide();
    FZoom = 1.0;

    // A single shot of 10 ms, started by showEvent, moves the loading out of the show event and
    // into the event loop. The lambda catches exceptions itself because Qt does not support one
    // leaving a slot and passing through its event loop.
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, [this] {
        try {
            Timer1Timer();
        } catch (const std::exception& e) {
            ShowDialogError(ExceptionMessage(e));
        }
    });
    UpdateActions();
}

TFormFixPhoto::~TFormFixPhoto() = default;

// Valid once the constructor has made FViewer. Callers get a reference to the viewer's own box, so
// a change made through it is a change to the edited picture.
TCvImageBox& TFormFixPhoto::Image() {
    return FViewer->ImageBox();
}

// Stores the names and nothing more; the file is opened later in Timer1Timer. An empty backup name
// makes SaveBackup succeed without copying.
void TFormFixPhoto::SetFiles(const QString& fileName, const QString& backupFileName) {
    FFileName = fileName;
    FBackupFileName = backupFileName;
}

// FPages maps names to indexes, so the current index is searched for in reverse. The result is the
// key given to AddPage, such as "OilPaint", and not a caption; it is empty when no page matches.
QString TFormFixPhoto::CurrentPage() const {
    for (const auto& [name, index] : FPages) {
        if (index == Notebook1->currentIndex()) {
            return name;
        }
    }
    return {};
}

// ---- Actions and toolbar -------------------------------------------------------------------

void TFormFixPhoto::CreateActions() {
    // Every action made here runs guarded and then refreshes Undo and Redo, so the handlers need
    // not do so. The handler is captured by value because the parameter is gone by the time the
    // action fires. Refreshing after Save or Discard has closed the window still works, since
    // closing does not destroy the form: FixPhotoInEditor holds it on its stack.
    const auto action = [&](const QString& caption, QKeySequence key, std::function<void()> run) {
        auto* a = new QAction(caption, this);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        connect(a, &QAction::triggered, this, [this, run] {
            GuardedHandler([&] { run(); });
            UpdateActions();
        });
        // Adding the action to the window is what makes its shortcut work when it sits on no
        // toolbar. Full Screen and Zoom to 100% are in that position: without this line Ctrl+F and
        // Ctrl+U would do nothing.
        addAction(a);
        return a;
    };
    ActionSave = action("Save", {}, [this] { ActionSaveExecute(); });
    ActionSaveAs = action("Save As", {}, [this] { ActionSaveAsExecute(); });
    ActionDiscard = action("Discard", {}, [this] { close(); });
    ActionAutoAdjust = action("Auto Adjust", {}, [this] {
        StartCurOperation();
        DisplayPropertyPage("AutoFix");
    });
    ActionManualAdjust = action("Manual Adjust", {}, [this] { ActionManualAdjustExecute(); });
    ActionCrop = action("Crop", {}, [this] { ActionCropExecute(); });
    ActionFixRedEye = action("Fix Red Eye", {}, [this] { ActionFixRedEyeExecute(); });
    ActionRotate = action("Rotate", {}, [this] {
        StartCurOperation();
        DisplayPropertyPage("Rotate");
    });
    ActionUndo = action("Undo", {}, [this] { UndoFix(); });
    ActionRedo = action("Redo", {}, [this] { RedoFix(); });
    ActionZoomIn = action("Zoom In", QKeySequence(Qt::CTRL | Qt::Key_I), [this] { ZoomIn(); });
    ActionZoomOut = action("Zoom Out", QKeySequence(Qt::CTRL | Qt::Key_O), [this] { ZoomOut(); });
    ActionZoomToRegion =
        action("Zoom to Region", QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { ActionZoomToRegionExecute(); });
    // For a checkable action Qt flips the check mark before it emits triggered, so
    // ActionZoomToRegionExecute starts with the new state already set.
    ActionZoomToRegion->setCheckable(true);
    // The toggle shows the state; a click changes it back first, then the toggle sets it.
    ActionFullScreen =
        action("Full Screen", QKeySequence(Qt::CTRL | Qt::Key_F), [this] { ActionFullScreenExecute(); });
    ActionZoom100 =
        action("Zoom to 100%", QKeySequence(Qt::CTRL | Qt::Key_U), [this] { ActionZoom100Execute(); });
}

void TFormFixPhoto::CreateToolbar() {
    Toolbar = new QToolBar(this);
    Toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Icons come from the current Qt style, so their look follows the desktop and no image files
    // are needed.
    const auto icon = [&](QAction* a, QStyle::StandardPixmap pixmap) {
        a->setIcon(style()->standardIcon(pixmap));
    };
    icon(ActionSave, QStyle::SP_DialogSaveButton);
    icon(ActionSaveAs, QStyle::SP_DriveFDIcon);
    icon(ActionDiscard, QStyle::SP_DialogDiscardButton);
    icon(ActionAutoAdjust, QStyle::SP_DialogApplyButton);
    icon(ActionManualAdjust, QStyle::SP_FileDialogDetailedView);
    icon(ActionCrop, QStyle::SP_TitleBarNormalButton);
    icon(ActionFixRedEye, QStyle::SP_DialogNoButton);
    icon(ActionRotate, QStyle::SP_BrowserReload);
    icon(ActionUndo, QStyle::SP_ArrowBack);
    icon(ActionRedo, QStyle::SP_ArrowForward);
    Toolbar->addActions({ActionSave, ActionSaveAs, ActionDiscard});
    Toolbar->addSeparator();
    Toolbar->addActions({ActionAutoAdjust, ActionManualAdjust, ActionCrop, ActionFixRedEye, ActionRotate});
    BtnFilters = new QToolButton;
    BtnFilters->setText(QStringLiteral("Filters"));
    BtnFilters->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(BtnFilters);
    // Does for menu entries what the helper in CreateActions does for actions. The caption is also
    // the key in FilterItems, so two entries with the same caption would leave just the later one
    // reachable there.
    const auto item = [&](const QString& caption, std::function<void()> run) {
        QAction* a = menu->addAction(caption);
        connect(a, &QAction::triggered, this, [this, run] {
            GuardedHandler([&] { run(); });
            UpdateActions();
        });
        FilterItems[caption] = a;
    };
    item("Grey Scale",
         [this] { Filter("FormFixPhoto.GrayScaleClick: ", false, [](TCvImageBox& b) { b.OpGrayScale(); }); });
    item("Sepia Tone", [this] {
        // The colour is taken out first, so the three channel adjustments tint the whole picture
        // evenly instead of shifting its original colours. Both steps run inside one Filter call.
        Filter("FormFixPhoto.SepiaClick: ", true, [](TCvImageBox& b) {
            b.OpGrayScale();
            b.OpRGBAdjust(34, 10, -27);
        });
    });
    item("Negative",
         [this] { Filter("FormFixPhoto.NegativeClick: ", false, [](TCvImageBox& b) { b.OpNegative(); }); });
    item("Neon", [this] { Filter("FormFixPhoto.NeonClick: ", true, [](TCvImageBox& b) { b.OpNeon(); }); });
    item("Emboss",
         [this] { Filter("FormFixPhoto.EmbossClick: ", true, [](TCvImageBox& b) { b.OpEmboss(); }); });
    item("Engrave",
         [this] { Filter("FormFixPhoto.EngraveClick: ", true, [](TCvImageBox& b) { b.OpEngrave(); }); });
    menu->addSeparator();
    // Makes the handler for filters that need an amount: they open a page and wait for its button,
    // while the other entries apply at once. The name is captured by value, as the reference would
    // dangle after this call. It has to equal the key used with AddPage, so the entry "Oil Paint"
    // passes "OilPaint".
    const auto page = [this](const QString& name) {
        return [this, name] {
            StartCurOperation();
            DisplayPropertyPage(name);
        };
    };
    item("Blur", page("Blur"));
    item("Sharpen", page("Sharpen"));
    item("Soften", page("Soften"));
    item("Oil Paint", page("OilPaint"));
    menu->addSeparator();
    item("Enhance Edges", [this] {
        Filter("FormFixPhoto.EnhanceEdgesClick: ", true, [](TCvImageBox& b) { b.OpEnhanceEdges(); });
    });
    BtnFilters->setMenu(menu);
    Toolbar->addWidget(BtnFilters);
    Toolbar->addSeparator();
    Toolbar->addActions({ActionUndo, ActionRedo});
    Toolbar->addSeparator();
    Toolbar->addWidget(new QLabel(QStringLiteral(" Zoom ")));
    cbZoom = new QComboBox;
    cbZoom->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Toolbar->addWidget(cbZoom);
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // Timer1Timer can reset the list without running cbZoomChange.
    connect(cbZoom, &QComboBox::activated, this, [this] { GuardedHandler([&] { cbZoomChange(); }); });
    Toolbar->addActions({ActionZoomIn, ActionZoomOut, ActionZoomToRegion});
}

// ---- Tool pages -----------------------------------------------------------------------------

QWidget* TFormFixPhoto::AddPage(const QString& name) {
    // The page is filled by the caller through page->layout(). That layout is a QHBoxLayout, which
    // is why callers may cast it to QBoxLayout without a check; a page with another kind of layout
    // would break those casts.
    auto* page = new QWidget;
    page->setObjectName(name);
    // The index is stored for looking the page up by name. Removing or inserting pages in the
    // stack later would shift the indexes and make the map wrong.
    FPages[name] = Notebook1->addWidget(page);
    new QHBoxLayout(page);
    return page;
}

void TFormFixPhoto::CreatePages() {
    // Added first, so it has index 0 and is the page a QStackedWidget shows until another is
    // chosen.
    auto* select = AddPage("SelectTool");
    select->layout()->addWidget(new QLabel(QStringLiteral("Select a tool to edit the image")));
    CreateAutoAndEffectPages();
    CreateManualPage();
    CreateRedEyePage();
    // The stretch has to come after the last control of each page. It takes the spare width and
    // keeps the controls together at the left.
    for (int i = 0; i < Notebook1->count(); ++i) {
        static_cast<QBoxLayout*>(Notebook1->widget(i)->layout())->addStretch(1);
    }
}

void TFormFixPhoto::CreateAutoAndEffectPages() {
    const auto row = [&](const QString& name) { return static_cast<QBoxLayout*>(AddPage(name)->layout()); };
    // These two return a new handler on each call. The handlers capture just the form, not the
    // locals of this function, so they stay valid after it returns.
    const auto done = [this] { return [this] { ClosePropertyPage(); }; };
    const auto cancel = [this] { return [this] { CancelAndShowSelectTool(); }; };

    QBoxLayout* autoFix = row("AutoFix");
    BtnAutoLevels = Button(autoFix, "Auto Levels", this, [this] {
        ApplyOp("FormFixPhoto.AutoLevelsClick: ", true, [](TCvImageBox& b) { b.OpAutoLevel(0.001); });
    });
    BtnAutoContrast = Button(autoFix, "Auto Contrast", this, [this] {
        ApplyOp("FormFixPhoto.AutoContrastClick: ", true, [](TCvImageBox& b) { b.OpAutoContrast(0.001); });
    });
    // The button does what the sharpen handler of this page always did: one step of amount 30.
    BtnAutoSharpen = Button(autoFix, "Sharpen", this, [this] {
        ApplyOp("FormFixPhoto.TBXItem15Click: ", true, [](TCvImageBox& b) { b.OpSharpen(30); });
    });
    BtnAutoDone = Button(autoFix, "Done", this, done());
    BtnAutoCancel = Button(autoFix, "Cancel", this, cancel());

    QBoxLayout* crop = row("Crop");
    crop->addWidget(new QLabel(QStringLiteral("Aspect Restrictions")));
    lbCropTypes = new QComboBox;
    // The rows are added in array order, so a row number in the list is also the index into
    // kCropAspects.
    for (const TCropAspect& aspect : kCropAspects) {
        lbCropTypes->addItem(QString::fromLatin1(aspect.Caption));
    }
    crop->addWidget(lbCropTypes);
    connect(lbCropTypes, &QComboBox::activated, this,
            [this] { GuardedHandler([&] { lbCropTypesClick(); }); });
    BtnCrop = Button(crop, "Crop", this, [this] { CropSelection(); });
    // Cancel on this page runs ClosePropertyPage, the routine behind Done on other pages, and not
    // CancelAndShowSelectTool.
    BtnCropCancel = Button(crop, "Cancel", this, done());

    // Builds a page of one amount and three buttons, and hands the widgets back through the
    // reference parameters into the form's fields. The prefix is kept as a bare pointer for later
    // clicks, so it must be a string literal or live as long as the form.
    const auto effect = [&](const QString& name, const QString& label, int low, int high, int value,
                            const QString& apply, const char* prefix,
                            std::function<void(TCvImageBox&, int)> op, QSpinBox*& edit,
                            QPushButton*& applyBtn, QPushButton*& doneBtn, QPushButton*& cancelBtn) {
        QBoxLayout* r = row(name);
        edit = Spin(r, label, low, high, value);
        QSpinBox* amount = edit;
        // The amount is read at the click and not when the page is built. With 10 set in the Blur
        // page each click passes 10 to OpBlur, and a value changed in between counts from the next
        // click.
        applyBtn = Button(r, apply, this, [this, prefix, op, amount] {
            const int value = amount->value();
            ApplyOp(prefix, true, [op, value](TCvImageBox& b) { op(b, value); });
        });
        doneBtn = Button(r, "Done", this, [this] { ClosePropertyPage(); });
        cancelBtn = Button(r, "Cancel", this, [this] { CancelAndShowSelectTool(); });
    };
    // The amount is narrowed to qint16 for OpBlur; the spin box range of 0 to 100 keeps that free
    // of loss.
    effect(
        "Blur", "Blur Amount", 0, 100, 10, "Blur",
        "FormFixPhoto.BtnApplyBlurClick: ", [](TCvImageBox& b, int v) { b.OpBlur(qint16(v)); }, EditBlur,
        BtnApplyBlur, BtnBlurDone, BtnBlurCancel);
    effect(
        "Sharpen", "Sharpen Amount", 0, 100, 20, "Sharpen",
        "FormFixPhoto.ManualSharpenClick: ", [](TCvImageBox& b, int v) { b.OpSharpen(v); }, EditSharpen,
        BtnManualSharpen, BtnSharpenDone, BtnSharpenCancel);
    effect(
        "Soften", "Soften Amount", 0, 100, 20, "Soften",
        "FormFixPhoto.BtnSoftenClick: ", [](TCvImageBox& b, int v) { b.OpSoften(v); }, EditSoften, BtnSoften,
        BtnSoftenDone, BtnSoftenCancel);
    // The radius runs from 1 to 10, so it cannot be 0 as the other three amounts can.
    effect(
        "OilPaint", "Paint Radius", 1, 10, 3, "Oil Paint",
        "FormFixPhoto.BtnOilPaintClick: ", [](TCvImageBox& b, int v) { b.OpOilPaint(v); }, EditRadius,
        BtnOilPaint, BtnOilPaintDone, BtnOilPaintCancel);

    QBoxLayout* rotate = row("Rotate");
    // The angles count clockwise, so a left turn is 270. The last argument asks for a refit and is
    // set for quarter turns, which swap the sides: 4000 x 3000 becomes 3000 x 4000. The flips keep
    // the size.
    BtnRotateLeft = Button(rotate, "Rotate Left", this, [this] { Rotate(270, false, true); });
    BtnRotateRight = Button(rotate, "Rotate Right", this, [this] { Rotate(90, false, true); });
    BtnFlipHoriz = Button(rotate, "Flip Horiz", this, [this] { Rotate(0, true, false); });
    // A vertical flip is a left-right mirror plus a half turn: the top left pixel goes to the top
    // right and from there to the bottom left.
    BtnFlipVert = Button(rotate, "Flip Vert", this, [this] { Rotate(180, true, false); });
    BtnRotateDone = Button(rotate, "Done", this, done());
    BtnRotateCancel = Button(rotate, "Cancel", this, cancel());
}

void TFormFixPhoto::CreateManualPage() {
    auto* page = AddPage("ManualFix");
    auto* row = static_cast<QBoxLayout*>(page->layout());
    // Builds one slider with its text box and stores both in the form's fields. The slider gets
    // its range and value before it is connected, so building the page sets off no adjustment.
    const auto adjust = [&](const QString& label, QSlider*& slider, QLineEdit*& edit, bool limited) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(label));
        slider = new QSlider(Qt::Horizontal);
        slider->setRange(-100, 100);
        slider->setValue(0);
        slider->setTickPosition(QSlider::NoTicks);
        slider->setMinimumWidth(140);
        edit = new QLineEdit(QStringLiteral("0"));
        if (limited) {
            // Four characters are enough for "-100", the longest number in the slider's range.
            edit->setMaxLength(4);
        }
        edit->setMaximumWidth(60);
        auto* line = new QHBoxLayout;
        line->addWidget(slider);
        line->addWidget(edit);
        column->addLayout(line);
        // Joining the page's row gives the column's widgets their parent; until then they have
        // none.
        row->addLayout(column);
        connect(slider, &QSlider::valueChanged, this,
                [this] { GuardedHandler([&] { tbBrightnessChange(); }); });
        QSlider* s = slider;
        QLineEdit* e = edit;
        // Both signals also fire when code changes the control, so a handler that writes to its
        // partner wakes the partner's handler. Neither signal is sent when the value stays the
        // same, which is what ends such a round.
        connect(edit, &QLineEdit::textChanged, this, [this, e, s] { EditAdjustChange(e, s); });
    };
    adjust("Brightness", tbBrightness, EditBrightness, true);
    adjust("Contrast", tbContrast, EditContrast, false);
    adjust("Saturation", tbSaturation, EditSaturation, true);
    adjust("Hue", tbHue, EditHue, true);
    // This page has its own Cancel and Done routines instead of the shared ones used by the effect
    // pages.
    BtnManualCancel = Button(row, "Cancel", this,
                             [this] { GuardedHandler([&] { BtnCancelManualColorAdjustmentClick(); }); });
    BtnManualDone = Button(row, "Done", this, [this] { GuardedHandler([&] { doneMakingManualChanges(); }); });
}

void TFormFixPhoto::CreateRedEyePage() {
    auto* page = AddPage("FixRedEye");
    auto* row = static_cast<QBoxLayout*>(page->layout());
    row->addWidget(new QLabel(QStringLiteral("Edge sensitivity")));
    tbEdgeSensitivity = new QSlider(Qt::Horizontal);
    tbEdgeSensitivity->setRange(0, 100);
    tbEdgeSensitivity->setValue(50);
    tbEdgeSensitivity->setSingleStep(10);
    tbEdgeSensitivity->setMinimumWidth(140);
    row->addWidget(tbEdgeSensitivity);
    LblEdge = new QLabel(QStringLiteral("50"));
    row->addWidget(LblEdge);
    // Connected after setValue(50) on purpose: the handler uses FRedEye, which the constructor
    // makes after the pages, so a signal sent while building would meet a null pointer.
    connect(tbEdgeSensitivity, &QSlider::valueChanged, this, [this](int value) {
        GuardedHandler([&] {
            FRedEye->SetEdgeSensitivity(value);
            LblEdge->setText(QString::number(value));
        });
    });
    cbAutoSelEye = new QCheckBox(QStringLiteral("Auto select eye"));
    cbAutoSelEye->setChecked(true);
    row->addWidget(cbAutoSelEye);
    // The clicked signal is used because it answers to the user alone; the setChecked call above,
    // or a later one from code, does not start the mode setup.
    connect(cbAutoSelEye, &QCheckBox::clicked, this, [this] {
        FRedEye->SetUseAutoBox(cbAutoSelEye->isChecked());
        SetupRedEyeMode();
    });
    LblHowToFixEyes = new QLabel;
    row->addWidget(LblHowToFixEyes);
    BtnRedEyeDone = Button(row, "Done", this, [this] { ClosePropertyPage(); });
    BtnRedEyeCancel = Button(row, "Cancel", this, [this] { CancelAndShowSelectTool(); });
}

// Runs at the end of construction, after a picture is loaded and after each action or filter
// entry. Code that changes the undo history by another path has to call it too, or the buttons
// show an old state.
void TFormFixPhoto::UpdateActions() {
    ActionUndo->setEnabled(CanUndo() > 0);
    ActionRedo->setEnabled(CanRedo() > 0);
}

// ---- Window events --------------------------------------------------------------------------

void TFormFixPhoto::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. Loading again at that point would throw away the edits, so just a show made by the
    // program resets the page and starts the timer.
    if (!event->spontaneous()) {
        ShowSelectTool();
        FSavedFileName.clear();
        Timer1->start();
    }
}

void TFormFixPhoto::reject() {
    // Esc and Discard close through the unsaved-changes question, as the close button does.
    close();
}

// With FClosing set the question is skipped. The flag is raised before done() so that a further
// close event during shutdown does not ask again. done() also ends exec(); the result is Accepted
// when a save has succeeded.
void TFormFixPhoto::closeEvent(QCloseEvent* event) {
    bool ok = true;
    GuardedHandler([&] { ok = FClosing || OkToClose(); });
    if (!ok) {
        event->ignore();
        return;
    }
    FClosing = true;
    event->accept();
    QDialog::done(FSaved ? QDialog::Accepted : QDialog::Rejected);
}

// Handles keys that reach the window itself. Ctrl with = or _ counts as well as Ctrl with + or -,
// because on many keyboards plus and equals share a key, as do minus and underscore, and Shift
// decides which one is reported.
void TFormFixPhoto::keyPressEvent(QKeyEvent* event) {
    try {
        const bool ctrl = event->modifiers() & Qt::ControlModifier;
        const int key = event->key();
        if (key == Qt::Key_Escape) {
            close();
            return;
        }
        if (ctrl && (key == Qt::Key_Plus || key == Qt::Key_Equal)) {
            ZoomIn();
            return;
        }
        if (ctrl && (key == Qt::Key_Minus || key == Qt::Key_Underscore)) {
            ZoomOut();
            return;
        }
    } catch (const std::exception& e) {
        // Keys never stop the editor; the zoom routines log nothing else worth keeping.
        Q_UNUSED(e);
    }
    // Other keys get the normal dialog handling, and so does a zoom key whose routine threw, since
    // the catch block falls through to here.
    QDialog::keyPressEvent(event);
}
