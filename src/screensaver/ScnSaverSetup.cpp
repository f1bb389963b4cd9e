/*
 * Shows the settings in a dialog, lets the user try them in a real show and saves them on OK. The
 * first show event loads the settings and fills the controls; OK and Test copy the controls back
 * into the same settings object before they use it. The button handlers run inside Guarded, which
 * turns a standard exception into an error box. A right click on the maker's label opens a
 * diagnostics box that loads the pictures anew.
 */
#include "screensaver/ScnSaverSetup.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/system/Branding.h"
#include "imaging/PipDLL.h"
#include "screensaver/ScnSaverMode.h"
#include "screensaver/ScnSaverPictures.h"
#include "screensaver/ScnSaverSettings.h"
#include "screensaver/ScnSaverShow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

// The position of a name is the number stored as TransEffect, so reordering or inserting names
// would change the meaning of saved settings.
const QStringList& ScnSaverEffectNames() {
    static const QStringList names = {
        "Random",         "Blinds",          "Blocks",        "Center",      "Lovres",
        "Random blocks",  "Sprinkle",        "Squares in",    "Squares out", "Wipe from bottom",
        "Wipe from left", "Wipe from right", "Wipe from top", "Zig zag"};
    return names;
}

// Gives an https address or an empty QUrl, nothing else. A site without a scheme gets https put in
// front, http is changed to https, and any other scheme, an invalid address or a missing host
// gives the empty one.
QUrl ScnSaverMakerUrl(const QString& webSite) {
    QString site = webSite.trimmed();
    if (site.isEmpty()) {
        return {};
    }
    if (!site.contains(QLatin1String("://"))) {
        site = "https://" + site;
    }
    QUrl url(site, QUrl::StrictMode);
    if (url.scheme() == QLatin1String("http")) {
        url.setScheme(QStringLiteral("https"));
    }
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() ? url : QUrl();
}

TSetup::TSetup(TScnSaverSettings& settings, QWidget* parent) : QDialog(parent), FSettings(settings) {
    setObjectName(QStringLiteral("Setup"));
    // Kept as a function object so that it can be replaced; the link handler below tests it for
    // being empty.
    OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    auto* display = new QGroupBox(QStringLiteral("Display Options"), this);
    cbRandomize = new QCheckBox(QStringLiteral("Display in random order"), display);
    EditDelay = new QSpinBox(display);
    EditDelay->setRange(1, 999);
    EditDelay->setValue(5);
    cbAvgColors = new QCheckBox(QStringLiteral("Average colors when resizing"), display);
    auto* displayGrid = new QGridLayout(display);
    displayGrid->addWidget(cbRandomize, 0, 0, 1, 2);
    displayGrid->addWidget(new QLabel(QStringLiteral("Delay Seconds"), display), 1, 0);
    displayGrid->addWidget(EditDelay, 1, 1);
    displayGrid->addWidget(cbAvgColors, 2, 0, 1, 2);

    auto* trans = new QGroupBox(QStringLiteral("Transition Effects"), this);
    cbUseTrans = new QCheckBox(QStringLiteral("Use Transitions"), trans);
    cbTransEffect = new QComboBox(trans);
    cbTransEffect->addItems(ScnSaverEffectNames());
    EditTransDelay = new QSpinBox(trans);
    EditTransDelay->setRange(0, 100);
    cbTransDissolve = new QCheckBox(QStringLiteral("Dissolve Prior Image"), trans);
    auto* transGrid = new QGridLayout(trans);
    transGrid->addWidget(cbUseTrans, 0, 0, 1, 3);
    transGrid->addWidget(new QLabel(QStringLiteral("Effect"), trans), 1, 0);
    transGrid->addWidget(cbTransEffect, 1, 1, 1, 2);
    transGrid->addWidget(new QLabel(QStringLiteral("Delay"), trans), 2, 0);
    transGrid->addWidget(EditTransDelay, 2, 1);
    transGrid->addWidget(new QLabel(QStringLiteral("(0 = fastest)"), trans), 2, 2);
    transGrid->addWidget(cbTransDissolve, 3, 0, 1, 3);

    LblDbLocation = new QLabel(this);
    LblDbLocation->setObjectName(QStringLiteral("LblDbLocation"));
    LblMaker = new QLabel(this);
    LblMaker->setObjectName(QStringLiteral("LblMaker"));
    const QUrl maker = ScnSaverMakerUrl(BrandingRecord().WebSite);
    // Both texts go into rich text and are therefore escaped. They are passed in a single arg()
    // call, because with chained calls a "%2F" inside the address could be taken for the place of
    // the second text.
    LblMaker->setText(
        QStringLiteral("<a href=\"%1\" style=\"color: blue\">%2</a>")
            .arg(maker.toString().toHtmlEscaped(),
                 (BrandingRecord().CompanyName.isEmpty() ? maker.host() : BrandingRecord().CompanyName)
                     .toHtmlEscaped()));
    LblMaker->setCursor(Qt::PointingHandCursor);
    LblMaker->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(LblMaker, &QLabel::linkActivated, this, [this](const QString& link) {
        const QUrl url(link);
        // The scheme is tested again on the link that was clicked, so an empty maker address opens
        // nothing.
        if (url.scheme() == QLatin1String("https") && OpenUrl) {
            OpenUrl(url);
        }
    });
    // Lets eventFilter see the label's mouse presses before the label does.
    LblMaker->installEventFilter(this);

    BtnTest = new QPushButton(QStringLiteral("Test"), this);
    BtnClose = new QPushButton(QStringLiteral("Close"), this);
    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnOk->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(LblMaker);
    buttons->addStretch();
    buttons->addWidget(BtnTest);
    buttons->addWidget(BtnClose);
    buttons->addWidget(BtnOk);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(display);
    layout->addWidget(trans);
    layout->addWidget(LblDbLocation);
    layout->addLayout(buttons);

    // The signal toggled also fires when code changes the box, so filling the controls updates the
    // enabling too.
    connect(cbUseTrans, &QCheckBox::toggled, this,
            [this] { Guarded("ScnSaverSettings.cbUseTransClick: ", [&] { UpdateEnabling(); }); });
    connect(BtnOk, &QPushButton::clicked, this, &TSetup::BtnOkClick);
    connect(BtnClose, &QPushButton::clicked, this, &TSetup::BtnCloseClick);
    connect(BtnTest, &QPushButton::clicked, this, &TSetup::BtnTestClick);
    // Needed for the start, since toggled fires only on a change and the box begins unchecked.
    UpdateEnabling();
}

// Runs body and shows a std::exception under the given name as prefix; other exception types pass
// through. After an error the handler simply ends, so the steps behind the failing one are
// skipped.
void TSetup::Guarded(const char* name, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        TScnSaverSettings::ErrorBox()(QStringLiteral("Error"), QString::fromUtf8(name) + ExceptionMessage(e));
    }
}

void TSetup::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A show event comes each time the dialog is shown. The flag limits loading to the first one,
    // so a later show does not overwrite what the user has set.
    if (!FActivated) {
        FActivated = true;
        FirstActivate();
    }
}

void TSetup::FirstActivate() {
    Guarded("Error starting Screen Saver: ", [&] {
        setWindowTitle(QStringLiteral("Corvane Screen Saver"));
        // Load reports its own errors and returns, so after a failure the controls below are
        // filled with the zero values.
        FSettings.Load();
        // The path is shortened in the middle to 380 pixels; the tooltip keeps it whole.
        LblDbLocation->setText(
            LblDbLocation->fontMetrics().elidedText(FSettings.DbDir, Qt::ElideMiddle, 380));
        LblDbLocation->setToolTip(FSettings.DbDir);
        cbRandomize->setChecked(FSettings.Random);
        cbAvgColors->setChecked(FSettings.AvgColors);
        // The spin box limits the value to 1 to 999, so the 0 of a failed load appears as 1.
        EditDelay->setValue(FSettings.Delay);
        cbUseTrans->setChecked(FSettings.TransEnabled);
        // The list has the indexes 0 to 13. A stored number outside them, such as the default 99,
        // selects 0, "Random".
        cbTransEffect->setCurrentIndex(FSettings.TransEffect >= 0 &&
                                               FSettings.TransEffect < cbTransEffect->count()
                                           ? FSettings.TransEffect
                                           : 0);
        EditTransDelay->setValue(FSettings.TransDelay);
        cbTransDissolve->setChecked(FSettings.TransDissolve);
        UpdateEnabling();
    });
}

void TSetup::UpdateEnabling() {
    const bool on = cbUseTrans->isChecked();
    cbTransEffect->setEnabled(on);
    EditTransDelay->setEnabled(on);
    cbTransDissolve->setEnabled(on);
}

// Changes the settings in memory only; nothing reaches the database before Save.
void TSetup::GetSettings() {
    Guarded("ScnSaverSettings.GetSettings: ", [&] {
        FSettings.Random = cbRandomize->isChecked();
        FSettings.AvgColors = cbAvgColors->isChecked();
        FSettings.Delay = EditDelay->value();
        FSettings.TransEnabled = cbUseTrans->isChecked();
        FSettings.TransEffect = cbTransEffect->currentIndex();
        FSettings.TransDelay = EditTransDelay->value();
        FSettings.TransDissolve = cbTransDissolve->isChecked();
    });
}

void TSetup::BtnOkClick() {
    Guarded("ScnSaverSettings.BtnOkClick: ", [&] {
        // Has to come before Save, which writes the settings object and knows nothing of the
        // controls.
        GetSettings();
        FSettings.Save();
        accept();
    });
}

void TSetup::BtnCloseClick() {
    // Closes without saving. Values that an earlier Test copied stay in the settings object.
    Guarded("ScnSaverSettings.BtnCloseClick: ", [&] { reject(); });
}

void TSetup::BtnTestClick() {
    Guarded("ScnSaverSettings.BtnTestClick: ", [&] {
        ScnSaverTesting = true;
        // Clears the flag on every way out, exceptions included. As clear is declared before show,
        // the show is destroyed first and still sees the flag set.
        struct TClearFlag {
            ~TClearFlag() { ScnSaverTesting = false; }
        } clear;
        // The show reads the settings object, so the test uses the values on screen although they
        // are not saved.
        GetSettings();
        TScrn show(FSettings, TScnSaverMode::Run, true);
        show.setWindowModality(Qt::ApplicationModal);
        // The show keeps the screen's geometry it was made with, where it will be full screen:
        // placed off the screen first, the first mouse event after the window manager moves it
        // is read against the old place and ends the show at once.
        QEventLoop loop;
        // Connected before the show appears, so that no Closed signal is missed once the loop
        // runs.
        connect(&show, &TScrn::Closed, &loop, &QEventLoop::quit);
        show.showFullScreen();
        if (BeforeTestShow) {
            BeforeTestShow(show);
        }
        // The show may already have been closed, for example by BeforeTestShow. A quit before exec
        // has no effect, so entering the loop then would wait for a signal that has already been
        // sent.
        if (show.isVisible()) {
            loop.exec();
        }
        activateWindow();
    });
}

bool TSetup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LblMaker && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // On a press, buttons() includes the new button, so equality means that no other button is
        // held. With a modifier key down the press goes on as usual.
        if (mouse->button() == Qt::RightButton && mouse->buttons() == Qt::RightButton &&
            mouse->modifiers() == Qt::NoModifier) {
            QMessageBox::information(this, QStringLiteral("Information"), DiagnosticsText());
            // Returning true ends the event here, so the label does not handle the right click as
            // well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString TSetup::DiagnosticsText() {
    // Runs the complete picture load, so the counts show what a show would find now. It uses the
    // settings as last loaded or copied by OK or Test, not unsaved changes in the controls. The
    // first number counts the files left after the filter, the second all pictures loaded; the
    // message is empty if nothing went wrong.
    const TScnSaverPictures pictures = LoadScreenSaverPictures(FSettings);
    return "PIP DLL: " + PipDllPath() + "\r\nVersion: " + PipVersion() + "\r\nPicDir: " + FSettings.DbDir +
           "\r\nNum Pics: " + QString::number(pictures.Files.size()) + " out of " +
           QString::number(pictures.LibraryCount) + "\r\n" + pictures.Message;
}
