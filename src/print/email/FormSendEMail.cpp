/*
 * Builds the pages of a modal mail wizard and steers the user through them up to the call of
 * PrepareAndSend. SendEmailWithPics fills the dialog with picture copies, and the first show loads
 * the choices and opens the first page. From then on BtnNextClick and BtnBackClick read the object
 * name of the current page to pick the next step, and the Display methods switch the page and set
 * the buttons to match. The widgets themselves hold the user's choices; AmPrefs carries them from
 * one run to the next. LoadMethodLists has to run before LoadMethodDefaults, which searches the
 * filled lists.
 */
#include "print/email/FormSendEMail.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "admin/AmPrefs.h"
#include "admin/PictureTool.h"
#include "controls/grid/ThumbView.h"
#include "dialogs/DialogServices.h"
#include "main/frame/FormMainFrm.h"
#include "platform/mail/CvMapi.h"
#include "print/email/EMailInfo.h"
#include "print/email/FormEmailSetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The position in this list is the size choice itself: CbSize shows the texts in this order,
// AmPrefs->EmailResize stores the index, and several methods test for 5 as "Custom". Inserting or
// reordering entries would change the meaning of stored preferences and of those tests.
const char* const kSizes[] = {"Originals (not resized)", "Small (320x320)",     "Medium (640x640)",
                              "Large (800x800)",         "X-Large (1024x1024)", "Custom"};
// Parallel to kSizes but one entry shorter, since "Custom" at index 5 takes its number from
// EdtMaxDim. Index 3, for example, is "Large" and gives 800. GetMaxSize checks the range before it
// reads here.
const int kSizePixels[] = {0, 320, 640, 800, 1024};
const QString kNoClient = QStringLiteral("<No mail client available>");

// grow is added to the default point size of a label, so headings scale with the application font.
QLabel* Bold(const QString& text, int grow = 2) {
    auto* label = new QLabel(text);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + grow);
    label->setFont(f);
    label->setWordWrap(true);
    return label;
}

QLabel* Text(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// A page that shows its texts on a white panel.
QWidget* WhitePage(QVBoxLayout*& layout) {
    auto* page = new QWidget;
    // Without the automatic fill the page would not paint its own Window colour, and the palette
    // set below would have no effect.
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    p.setColor(QPalette::Window, Qt::white);
    page->setPalette(p);
    // The caller's pointer is redirected to the new page's layout, so BuildPages can use one
    // variable for page after page.
    layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    return page;
}

// Digits with an optional leading minus, blanks trimmed.
std::optional<int> ParseInteger(const QString& text) {
    // toInt rejects empty text, trailing characters and values beyond int, so " 640 " gives 640
    // while "640px" and "3000000000" give nullopt. That keeps unreadable text apart from a typed
    // 0.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

TFormSendEMail::TFormSendEMail(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Send E-Mail Wizard"));
    // Set before pictures are added, because the selection may hold files of the same name from
    // different folders.
    FPicts.AllowDupNames = true;
    FMapi = std::make_unique<TCvMapi>();
    BuildPages();
    resize(640, 480);
}

TFormSendEMail::~TFormSendEMail() {
    // The child widgets are destroyed by the base class, after the member FPicts is already gone.
    // Detaching the list here keeps the view from holding a pointer to a destroyed list.
    ThumbView1->SetPictList(nullptr);
}

QWidget* TFormSendEMail::AddPage(const QString& name, QWidget* page) {
    // The object name is the page's identity: ShowPage searches for it, and CurrentPage returns it
    // to the Next and Back handlers. A renamed page must be renamed in those places too.
    page->setObjectName(name);
    nbPages->addWidget(page);
    return page;
}

void TFormSendEMail::BuildPages() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 8);
    PanelHeading = new QWidget;
    PanelHeading->setAutoFillBackground(true);
    QPalette white = PanelHeading->palette();
    white.setColor(QPalette::Window, Qt::white);
    PanelHeading->setPalette(white);
    auto* heading = new QVBoxLayout(PanelHeading);
    LblHeading = Bold(QStringLiteral("E-Mail Photos and Videos"));
    LblSubHeading = Text(QString());
    heading->addWidget(LblHeading);
    heading->addWidget(LblSubHeading);
    outer->addWidget(PanelHeading);
    nbPages = new QStackedWidget;
    outer->addWidget(nbPages, 1);

    QVBoxLayout* l = nullptr;
    QWidget* page = AddPage(QStringLiteral("pgSelectError"), WhitePage(l));
    l->addWidget(Bold(QStringLiteral("Welcome to the E-Mail Wizard"), 4));
    l->addWidget(Text(QStringLiteral("You must select images first.")));
    l->addWidget(
        Text(QStringLiteral("Close this wizard, click on the thumbnails of the pictures to send (hold "
                            "down Ctrl to select several), then start it again.")));
    l->addStretch();

    page = AddPage(QStringLiteral("pgThumbnails"), new QWidget);
    l = new QVBoxLayout(page);
    ThumbView1 = new TThumbView;
    ThumbView1->AllowMultiSelect = true;
    ThumbView1->AllowDragIn = false;
    ThumbView1->AllowDragOut = true;
    ThumbView1->AllowReordering = false;
    // The display entry may be null; the view then keeps the settings it was created with.
    if (ThumbnailDisplays[4]) {
        ThumbView1->SetThumbnailDisplay(*ThumbnailDisplays[4]);
    }
    // The view works on the dialog's own list, not on the library's, which is why the destructor
    // has to detach it.
    ThumbView1->SetPictList(&FPicts);
    connect(ThumbView1, &TThumbView::OnNeedThumbnail, this, [this](TPict* pict) { NeedThumbnail(pict); });
    l->addWidget(ThumbView1, 1);
    auto* sizes = new QHBoxLayout;
    CbSize = new QComboBox;
    for (const char* size : kSizes) {
        CbSize->addItem(QString::fromLatin1(size));
    }
    sizes->addWidget(new QLabel(QStringLiteral("Size to send")));
    sizes->addWidget(CbSize);
    sizes->addSpacing(16);
    LblMaxDim = new QLabel(QStringLiteral("Max dimensions"));
    EdtMaxDim = new QLineEdit;
    EdtMaxDim->setMaximumWidth(80);
    sizes->addWidget(LblMaxDim);
    sizes->addWidget(EdtMaxDim);
    sizes->addStretch();
    l->addLayout(sizes);
    // Connected after the items are added, so filling the box does not trigger the handler.
    // DisplayThumbnails calls SetupSizeFields itself for the initial state.
    connect(CbSize, &QComboBox::currentIndexChanged, this, [this] { SetupSizeFields(); });

    page = AddPage(QStringLiteral("pgSendMethod"), new QWidget);
    auto* grid = new QGridLayout(page);
    RbClient = new QRadioButton(QStringLiteral("Send using mail client"));
    CbClient = new QComboBox;
    RbSMTP = new QRadioButton(QStringLiteral("Send using defined mail server (SMTP)"));
    CbSMTP = new QComboBox;
    BtnSetup = new QPushButton(QStringLiteral("Setup..."));
    LblPassword = new QLabel(QStringLiteral("Password"));
    EdtPassword = new QLineEdit;
    EdtPassword->setEchoMode(QLineEdit::Password);
    ChkRememberPassword = new QCheckBox(QStringLiteral("Remember password"));
    RbTool = new QRadioButton(QStringLiteral("Send using external tool"));
    CbTool = new QComboBox;
    grid->addWidget(RbClient, 0, 0, 1, 3);
    grid->addWidget(CbClient, 1, 1, 1, 2);
    grid->addWidget(RbSMTP, 2, 0, 1, 3);
    grid->addWidget(CbSMTP, 3, 1);
    grid->addWidget(BtnSetup, 3, 2);
    auto* password = new QHBoxLayout;
    password->addWidget(LblPassword);
    password->addWidget(EdtPassword, 1);
    password->addWidget(ChkRememberPassword);
    grid->addLayout(password, 4, 1, 1, 2);
    grid->addWidget(RbTool, 5, 0, 1, 3);
    grid->addWidget(CbTool, 6, 1, 1, 2);
    grid->setColumnMinimumWidth(0, 24);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(7, 1);
    // The three buttons share one parent, so Qt makes them exclusive. A switch toggles two of them
    // and runs OnChangeMethod twice, which does no harm because it only derives widget states from
    // the current choice.
    for (QRadioButton* rb : {RbClient, RbSMTP, RbTool}) {
        connect(rb, &QRadioButton::toggled, this, [this] { OnChangeMethod(); });
    }
    // Refilling the list in LoadMethodLists also fires this signal, at times with no row selected,
    // so SetupPasswordFields has to cope with a null server.
    connect(CbSMTP, &QComboBox::currentIndexChanged, this, [this] { SetupPasswordFields(); });
    connect(BtnSetup, &QPushButton::clicked, this, [this] { BtnSetupSMTPClick(); });

    page = AddPage(QStringLiteral("pgEmailMsg"), new QWidget);
    auto* form = new QFormLayout(page);
    EdtTo = new QLineEdit;
    EdtCC = new QLineEdit;
    EdtSubject = new QLineEdit;
    MemoMessage = new QPlainTextEdit;
    // xdg-email offers no address book: To and CC are labels.
    form->addRow(QStringLiteral("To"), EdtTo);
    form->addRow(QStringLiteral("CC"), EdtCC);
    form->addRow(QStringLiteral("Subject"), EdtSubject);
    form->addRow(QStringLiteral("Message"), MemoMessage);

    page = AddPage(QStringLiteral("pgResizeProgress"), new QWidget);
    l = new QVBoxLayout(page);
    LblProgress = Text(QString());
    ProgressBar1 = new QProgressBar;
    l->addStretch();
    l->addWidget(LblProgress);
    l->addWidget(ProgressBar1);
    l->addStretch();

    page = AddPage(QStringLiteral("pgSentOk"), WhitePage(l));
    l->addWidget(Bold(QStringLiteral("Completed Successfully"), 4));
    LblSentOk = Text(QString());
    l->addWidget(LblSentOk);
    l->addStretch();

    page = AddPage(QStringLiteral("pgSentError"), WhitePage(l));
    l->addWidget(Bold(QStringLiteral("Unable to send E-Mail"), 4));
    l->addWidget(
        Text(QStringLiteral("Your images were not sent.  Press the Back button to try again, or click the "
                            "Close button to exit the wizard.")));
    LblErrorText = Text(QString());
    // Lets the user select the error text with the mouse and copy it.
    LblErrorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->addWidget(LblErrorText);
    l->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 0);
    BtnHelp = new QPushButton(QStringLiteral("Help"));
    BtnBack = new QPushButton(QStringLiteral("< Back"));
    BtnNext = new QPushButton(QStringLiteral("Next >"));
    BtnClose = new QPushButton(QStringLiteral("Close"));
    buttons->addWidget(BtnHelp);
    buttons->addStretch();
    buttons->addWidget(BtnBack);
    buttons->addWidget(BtnNext);
    buttons->addSpacing(12);
    buttons->addWidget(BtnClose);
    outer->addLayout(buttons);
    SetupHelpButton(BtnHelp, QStringLiteral("FormSendEMail"));
    BtnNext->setDefault(true);
    connect(BtnNext, &QPushButton::clicked, this, [this] { BtnNextClick(); });
    connect(BtnBack, &QPushButton::clicked, this, [this] { BtnBackClick(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { BtnCloseClick(); });
}

// FPicts owns the copy, while FOriginals keeps only the address of source. The source picture must
// therefore stay alive as long as the dialog may ask for thumbnails.
void TFormSendEMail::AddPicture(const TPict& source) {
    auto copy = std::make_unique<TPict>();
    copy->Assign(source);
    copy->SetDestFilename(source.FileName());
    copy->FSelected = false;
    TPict* added = FPicts.AddPictToLists(std::move(copy));
    FPicts.AddPicToFiltered(added);
    FOriginals[added] = &source;
}

void TFormSendEMail::NeedThumbnail(TPict* pict) {
    try {
        // The map holds const pointers, but loading a thumbnail works on the original record,
        // hence the cast. The count test comes first because operator[] alone would insert an
        // entry for an unknown picture.
        auto* original = const_cast<TPict*>(FOriginals.count(pict) ? FOriginals[pict] : nullptr);
        if (original && original->VerifyThumbnailIsLoaded()) {
            pict->CopyThumbnail(*original);
            ThumbView1->RedrawPic(pict);
        }
    } catch (const std::exception& e) {
        // The tile stays empty; the picture is still sent.
        AddToLog("FormSendEmail.NeedThumbnail: " + ExceptionMessage(e));
    }
}

QString TFormSendEMail::CurrentPage() const {
    return nbPages->currentWidget() ? nbPages->currentWidget()->objectName() : QString();
}

TFormSendEMail::TMethod TFormSendEMail::Method() const {
    // The mail client is the fallback, so it is also the answer when no button is checked.
    return RbSMTP->isChecked() ? smSMTP : RbTool->isChecked() ? smTool : smClient;
}

void TFormSendEMail::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can receive more than one show event. Without the flag a later one would reload the
    // defaults over the user's choices and jump back to the first page.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TFormSendEMail::reject() {
    // Closing now would end exec() while the work is still running on this dialog. The request is
    // only recorded in FCancel, and the window stays open.
    if (FWorking) {
        FCancel = true;
        return;
    }
    QDialog::reject();
}

void TFormSendEMail::FormShow() {
    CvGuard("FormSendEmail.FormShow: ", [&] {
        // With no pictures the wizard ends at the error page, so the method lists and defaults are
        // not loaded at all.
        if (FPicts.Count() == 0) {
            DisplayIntroError();
            return;
        }
        LoadMethodLists();
        LoadMethodDefaults();
        DisplayThumbnails();
        ThumbView1->RecomputeThumbnails();
        ThumbView1->RefreshDisplay();
    });
}

void TFormSendEMail::ShowPage(const QString& name, const QString& subHeading) {
    // An empty subheading hides the whole heading panel; the pages for missing selection, success
    // and failure use this because they carry their own titles.
    const bool withHeading = !subHeading.isEmpty();
    PanelHeading->setVisible(withHeading);
    LblSubHeading->setText(subHeading);
    for (int i = 0; i < nbPages->count(); ++i) {
        // A name that matches no page leaves the current page showing.
        if (nbPages->widget(i)->objectName() == name) {
            nbPages->setCurrentIndex(i);
        }
    }
}

void TFormSendEMail::DisplayIntroError() {
    ShowPage(QStringLiteral("pgSelectError"), QString());
    BtnBack->hide();
    BtnNext->hide();
    BtnClose->setText(QStringLiteral("Close"));
}

void TFormSendEMail::DisplayThumbnails() {
    ShowPage(QStringLiteral("pgThumbnails"), QStringLiteral("Choose how to resize your photos"));
    // The buttons are set one by one here because the wizard can come back from a page that left
    // them in another state.
    BtnBack->setVisible(true);
    BtnBack->setEnabled(false);
    BtnNext->setVisible(true);
    BtnNext->setEnabled(true);
    BtnNext->setText(QStringLiteral("Next >"));
    BtnHelp->setVisible(true);
    BtnClose->setText(QStringLiteral("Close"));
    SetupSizeFields();
}

void TFormSendEMail::DisplaySendMethod() {
    ShowPage(QStringLiteral("pgSendMethod"), QStringLiteral("Choose a method to send your e-mail."));
    BtnBack->setVisible(true);
    BtnBack->setEnabled(true);
    BtnNext->setVisible(true);
    BtnNext->setEnabled(true);
    BtnNext->setText(QStringLiteral("Next >"));
    BtnHelp->setVisible(true);
    BtnClose->setText(QStringLiteral("Close"));
    // Refreshes the enabled states explicitly: LoadMethodDefaults enables the client and tool
    // lists by availability alone, whichever method is checked.
    OnChangeMethod();
}

void TFormSendEMail::DisplayEmailBody() {
    ShowPage(QStringLiteral("pgEmailMsg"),
             QStringLiteral("Enter the recipients, subject and message for your e-mail."));
    BtnBack->setVisible(true);
    BtnBack->setEnabled(true);
    BtnNext->setVisible(true);
    BtnNext->setEnabled(true);
    BtnNext->setText(QStringLiteral("Send"));
    BtnHelp->setVisible(true);
    BtnHelp->setEnabled(HelpAvailable());
    BtnClose->setText(QStringLiteral("Close"));
    EdtTo->setFocus();
}

void TFormSendEMail::DisplayMsgSentOk() {
    ShowPage(QStringLiteral("pgSentOk"), QString());
    // FSentOkText must be set before this page is displayed.
    LblSentOk->setText(FSentOkText);
    BtnNext->hide();
    BtnBack->hide();
    BtnHelp->hide();
    BtnClose->setText(QStringLiteral("Finish"));
    BtnClose->setFocus();
}

void TFormSendEMail::DisplayMsgHadError(const QString& text) {
    ShowPage(QStringLiteral("pgSentError"), QString());
    LblErrorText->setText(text);
    BtnNext->setVisible(true);
    // There is no step after an error, so Next is visible but disabled, and Back leads to the step
    // to be retried.
    BtnNext->setEnabled(false);
    BtnBack->setVisible(true);
    BtnBack->setEnabled(true);
    BtnHelp->setVisible(true);
    BtnHelp->setEnabled(HelpAvailable());
    BtnClose->setText(QStringLiteral("Finish"));
    BtnBack->setFocus();
}

void TFormSendEMail::DisplayErrorPrompt(const QString& text) {
    DialogPrompter().ShowMessage(QStringLiteral("Error"), text, true, false);
}

void TFormSendEMail::LoadMethodLists() {
    CvGuard("FormSendEmail.LoadMethodLists: ", [&] {
        // Each list is cleared first, because this runs again after "Setup E-Mail" has been open.
        CbClient->clear();
        if (FMapi->HasClient()) {
            CbClient->addItem("(Default) " + FMapi->DefaultProvider().DisplayName);
        }
        CbSMTP->clear();
        const TEMailInfo& accounts = EMailInfo();
        // Row i must stay account i: SelectedSMTPServer passes the row straight to GetSMTPServer.
        // Sorting the box or skipping an account would select the wrong one. The tool list below
        // depends on the same rule.
        for (int i = 0; i < accounts.GetCount(); ++i) {
            const TSMTPServer* s = accounts.GetSMTPServer(i);
            // This text is also the key for the remembered account: it is saved as EmailSMTPName
            // and looked up with findText. If the format changes, stored choices no longer match
            // and the first account is selected instead.
            CbSMTP->addItem(s->Name + "  (" + s->EMailAddress + ")");
        }
        CbTool->clear();
        const TPictureTools& tools = ProgramTools();
        for (int i = 0; i < tools.GetCount(); ++i) {
            CbTool->addItem(tools.GetTool(i)->GetDisplayName());
        }
    });
}

void TFormSendEMail::LoadMethodDefaults() {
    CvGuard("FormSendEmail.LoadMethodDefaults: ", [&] {
        const TAmPrefs* prefs = AmPrefs;
        const int size = prefs ? prefs->EmailResize : 2;
        // Values outside the list, such as -1 or 6, fall back to index 2, "Medium (640x640)", the
        // same choice as without preferences.
        CbSize->setCurrentIndex(size < 0 || size >= CbSize->count() ? 2 : size);
        EdtMaxDim->setText(prefs ? prefs->EmailMaxSize : QString());
        if (CbSMTP->count() > 0) {
            const int at = prefs ? CbSMTP->findText(prefs->EmailSMTPName) : -1;
            CbSMTP->setCurrentIndex(at >= 0 ? at : 0);
        }
        int method = prefs ? prefs->EmailDefaultMethod : 0;
        // Any stored number other than the SMTP and tool values counts as the mail client.
        if (method != smSMTP && method != smTool) {
            method = smClient;
        }
        const bool clients = FMapi->HasClient();
        RbClient->setEnabled(clients);
        CbClient->setEnabled(clients);
        if (clients) {
            const int at = prefs ? CbClient->findText(prefs->EmailClientName) : -1;
            CbClient->setCurrentIndex(at >= 0 ? at : 0);
        } else {
            CbClient->clear();
            CbClient->addItem(kNoClient);
            // The client method cannot be used without a client, so SMTP is preselected even if no
            // account exists yet. BtnNextClick then asks the user to define one.
            if (method == smClient) {
                method = smSMTP;
            }
        }
        const TPictureTools& tools = ProgramTools();
        RbTool->setEnabled(tools.GetCount() > 0);
        CbTool->setEnabled(tools.GetCount() > 0);
        const TPictureTool* tool = prefs ? tools.LocateTool(prefs->EmailToolId) : nullptr;
        // An unknown or missing tool leaves the box without a selection rather than picking some
        // other tool; BtnNextClick refuses to go on until one is chosen.
        CbTool->setCurrentIndex(tool ? tools.IndexOfTool(*tool) : -1);
        (method == smSMTP ? RbSMTP : method == smTool ? RbTool : RbClient)->setChecked(true);
        // Called directly because setChecked sends no signal when the button was already checked.
        SetupPasswordFields();
    });
}

void TFormSendEMail::SetupSizeFields() {
    const bool custom = CbSize->currentIndex() == 5;
    LblMaxDim->setVisible(custom);
    EdtMaxDim->setVisible(custom);
}

TSMTPServer* TFormSendEMail::SelectedSMTPServer() const {
    // Looked up anew on each call rather than kept, since "Setup E-Mail" can replace the list. The
    // result is the program-wide account itself, so a change made through it, as in
    // SaveSendMethodDefaults, lasts beyond the dialog.
    return EMailInfo().GetSMTPServer(CbSMTP->currentIndex());
}

void TFormSendEMail::SetupPasswordFields() {
    const TSMTPServer* server = SelectedSMTPServer();
    // The password is asked for only if the account needs one and has none stored.
    const bool ask = server && server->RequiresAuth && server->Password.isEmpty();
    for (QWidget* w : std::initializer_list<QWidget*>{LblPassword, EdtPassword, ChkRememberPassword}) {
        w->setVisible(ask);
        w->setEnabled(RbSMTP->isChecked());
    }
    // Overwrites whatever was typed with the stored password or with nothing, so a call to this
    // method discards an entry that was not remembered.
    EdtPassword->setText(server ? server->Password : QString());
}

void TFormSendEMail::OnChangeMethod() {
    // Needs both conditions: with no client installed the box holds only the placeholder text.
    CbClient->setEnabled(RbClient->isChecked() && FMapi->HasClient());
    CbSMTP->setEnabled(RbSMTP->isChecked());
    BtnSetup->setEnabled(RbSMTP->isChecked());
    CbTool->setEnabled(RbTool->isChecked());
    SetupPasswordFields();
}

// Returns the largest side in pixels, or 0 for originals. Index 2 gives 640; index 5 with "1200"
// typed gives 1200. Unreadable custom text also gives 0, but BtnNextClick does not let it past the
// first page.
int TFormSendEMail::GetMaxSize() const {
    const int index = CbSize->currentIndex();
    if (index >= 1 && index <= 4) {
        return kSizePixels[index];
    }
    return index == 5 ? ParseInteger(EdtMaxDim->text()).value_or(0) : 0;
}

void TFormSendEMail::BtnNextClick() {
    const QString page = CurrentPage();
    if (page == QLatin1String("pgThumbnails")) {
        if (CbSize->currentIndex() == 5) {
            const std::optional<int> size = ParseInteger(EdtMaxDim->text());
            // Both limits are allowed: 10 and 10000 pass, 9 and 10001 are refused. The empty
            // optional is tested first, so its value is not read when the text was no number.
            if (!size || *size < 10 || *size > 10000) {
                DisplayErrorPrompt(QStringLiteral(
                    "You must use a valid integer between 10 and 10000 for the maximum dimensions."));
                return;
            }
        }
        DisplaySendMethod();
    } else if (page == QLatin1String("pgSendMethod")) {
        // Checked before anything is saved or sent, so a refused choice leaves the user on this
        // page with the preferences unchanged.
        if (RbSMTP->isChecked() && !SelectedSMTPServer()) {
            DisplayErrorPrompt(QStringLiteral("You must define and select a mail server"));
            return;
        }
        if (RbTool->isChecked() && !ProgramTools().GetTool(CbTool->currentIndex())) {
            DisplayErrorPrompt(QStringLiteral("You must define and select an external tool"));
            return;
        }
        // Has to run while this page is still showing: it saves a password only if EdtPassword is
        // visible, which is no longer so once another page is up.
        SaveSendMethodDefaults();
        // Only SMTP goes through the message page; for the client and the tool the sending starts
        // right here.
        if (RbSMTP->isChecked()) {
            DisplayEmailBody();
        } else {
            PrepareAndSend();
        }
    } else if (page == QLatin1String("pgEmailMsg")) {
        // Only blank input is refused; the form of the address is not checked.
        if (EdtTo->text().trimmed().isEmpty()) {
            DisplayErrorPrompt(QStringLiteral("You must supply an e-mail address to send the images to."));
            return;
        }
        PrepareAndSend();
    }
}

void TFormSendEMail::BtnBackClick() {
    const QString page = CurrentPage();
    if (page == QLatin1String("pgSendMethod")) {
        DisplayThumbnails();
    } else if (page == QLatin1String("pgEmailMsg")) {
        DisplaySendMethod();
    } else if (page == QLatin1String("pgSentError")) {
        // Returns to the last page the user filled in: the message page for SMTP, with its texts
        // still in place, and the method page for the other two, which skip the message.
        if (RbSMTP->isChecked()) {
            DisplayEmailBody();
        } else {
            DisplaySendMethod();
        }
    }
}

void TFormSendEMail::BtnCloseClick() {
    // The caption decides what the button does: under "Cancel" a click only raises FCancel, under
    // "Close" or "Finish" it ends the dialog. Code that changes the caption changes the behaviour
    // too.
    if (BtnClose->text() == QLatin1String("Cancel")) {
        FCancel = true;
        return;
    }
    accept();
}

void TFormSendEMail::BtnSetupSMTPClick() {
    // Saved first because the reload below sets the controls from AmPrefs again and would
    // otherwise undo the user's current choices. It also puts a password to be remembered into the
    // account before the setup dialog copies the list.
    SaveSendMethodDefaults();
    ShowEmailSetup(LibraryDb ? LibraryDb->NdxDb.get() : nullptr, this);
    LoadMethodLists();
    LoadMethodDefaults();
    OnChangeMethod();
}

void TFormSendEMail::SaveSendMethodDefaults() {
    try {
        TSMTPServer* server = SelectedSMTPServer();
        // A hidden field means the account has a stored password or needs none, so there is
        // nothing to take over. This step comes before the AmPrefs test and so works without
        // preferences as well.
        if (EdtPassword->isVisible() && ChkRememberPassword->isChecked() && server) {
            // Kept for this run; the next OK of "Setup E-Mail" stores it.
            server->Password = EdtPassword->text();
        }
        if (!AmPrefs) {
            return;
        }
        const TPictureTool* tool = ProgramTools().GetTool(CbTool->currentIndex());
        AmPrefs->EmailDefaultMethod = int(Method());
        AmPrefs->EmailToolId = tool ? tool->ToolId : TGUID{};
        AmPrefs->EmailMaxSize = EdtMaxDim->text();
        // Row 0 is the default client or the placeholder, and is stored as an empty name.
        // LoadMethodDefaults finds no match for that and returns to row 0, whatever the default
        // client is called by then.
        AmPrefs->EmailClientName = CbClient->currentIndex() > 0 ? CbClient->currentText() : QString();
        AmPrefs->EmailSMTPName = CbSMTP->currentText();
        AmPrefs->EmailResize = CbSize->currentIndex();
        AmPrefs->SaveIfWritable();
    } catch (const std::exception& e) {
        // Choices not remembered are asked again next time; the sending goes on.
        AddToLog("FormSendEmail.SaveSendMethodDefaults: " + ExceptionMessage(e));
    }
}

void SendEmailWithPics(const std::vector<TPict*>& picts, QWidget* parent) {
    CvGuard("FormSendEmail.SendEmailWithPics : ", [&] {
        TFormSendEMail form(parent);
        // All pictures go in before exec(), since the first show checks their number; an empty
        // vector leads to the page asking the user to select images. exec() returns only when the
        // dialog closes, so the caller's pictures need to stay valid for the length of this call.
        for (const TPict* pict : picts) {
            form.AddPicture(*pict);
        }
        form.exec();
    });
}
