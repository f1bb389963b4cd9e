#pragma once
// The parts the show wizards share: both turn a view's pictures into a show through the same
// pages (which pictures, options, captions, preview, save), so the frame, the page pieces and
// the host the main window fills are built once here.
#include <QFont>
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDialog;
class QFontComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;
class TCvAlbum;
class TCvGroup;
class TFormMainFrm;
class TMessagePrompter;
class TPict;
class TPictList;
class TWizardFrame;

// What a show wizard needs of the running program, whatever kind of show it makes.
struct TShowWizardHostBase {
    TMessagePrompter* Prompter = nullptr;
    std::function<void()> StopBackgroundTasks;
    // Restarts the album view's background work and queues its parse work.
    std::function<void()> RestartBackgroundTasks;
    std::function<void()> RefreshDisplayedPics;
    std::function<void(TPict* pict, TCvAlbum* album, TCvGroup* group)> AddToAlbumAndGroup;
    // The album and sub-album chooser (one choice); nullptr when nothing was chosen.
    std::function<TCvGroup*(TCvGroup* current)> ChooseAlbumGroup;
    std::function<std::optional<QString>(const QString& start)> ChooseAudioFile;
};

// Fills the shared part of a host from the main window's album view; albumPrompt is the text
// the album chooser shows.
void FillShowWizardHost(TShowWizardHostBase& host, TFormMainFrm& frm, const QString& albumPrompt);

// What a show wizard's buttons do. Next and Back run as steps of the frame (building, saving and
// rendering pump events); StepCancel stops such a step at once, Cancel closes after it.
struct TShowWizardActions {
    std::function<void()> Next;
    std::function<void()> Back;
    std::function<void()> StepCancel;
    std::function<void()> Cancel;
};

// The show wizards' frame on the dialog: pages without a heading, a gap before Cancel.
TWizardFrame* BuildShowWizardFrame(QDialog& dialog, const TShowWizardActions& actions);
// Escape or the window's close while a step runs: asks the frame to cancel after it; true then.
bool CancelAfterRunningStep(TWizardFrame& frame);

QLabel* ShowWizardHeading(const QString& text, QWidget* parent);
QLabel* ShowWizardText(const QString& text, QWidget* parent);

// The first page's choice between the selected and all displayed pictures.
struct TShowSelectionChoice {
    QLabel* LblSel1 = nullptr;
    QRadioButton* rbSelected = nullptr;
    QRadioButton* rbAll = nullptr;
};
TShowSelectionChoice AddShowSelectionChoice(QWidget* page, QVBoxLayout* layout);

// The page that warns of more pictures than a show should hold.
struct TShowLimitPage {
    QLabel* LblWarning1 = nullptr;
    QLabel* LblWarning2 = nullptr;
    QCheckBox* cbDontWarn = nullptr;
};
TShowLimitPage BuildShowLimitPage(QWidget* page);

// A page with a heading and a progress bar (building, saving).
QProgressBar* BuildShowProgressPage(QWidget* page, const QString& heading);

// The caption page's font rows, style buttons and sample.
struct TShowCaptionFont {
    QFontComboBox* cbFontFace = nullptr;
    QComboBox* cbFontSize = nullptr;
    QToolButton* BtnSelColor = nullptr;
    QToolButton* BtnBoldFont = nullptr;
    QToolButton* BtnItalicFont = nullptr;
    QToolButton* BtnUnderlineFont = nullptr;
    QLabel* FontPreview = nullptr;
};
// Adds the font rows to form, then form, the style buttons and the sample to layout.
TShowCaptionFont AddShowCaptionFont(QWidget* page, QFormLayout* form, QVBoxLayout* layout);
// The font the controls describe (size 10 when the size is unreadable).
QFont ShowCaptionFont(const TShowCaptionFont& controls);

// The group box that can put the show's pictures into a new group of a chosen album.
struct TShowDefinitionBox {
    QGroupBox* gbDefinition = nullptr;
    QCheckBox* cbSaveSettingsTo = nullptr;
    QLabel* LblAlbumNewGroup = nullptr;
    QLabel* LblSelAlbumForGroup = nullptr;
    QLabel* LblNewGroup = nullptr;
    QLineEdit* EditNewGroupName = nullptr;
};
// The album label sends its clicks to clickFilter.
TShowDefinitionBox BuildShowDefinitionBox(QWidget* parent, QObject* clickFilter);

// Copies a view's pictures (with their selection) into the wizard's own list; returns how many
// of them are selected.
int CopyShowPictures(const TPictList& from, TPictList& to);

// A number typed by the user, with "." or "," as separator; nullopt when unreadable.
std::optional<double> ReadShowNumber(const QString& text);

QString ShowWithSlash(const QString& folder);
