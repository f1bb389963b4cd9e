#pragma once
// TSetup: the screen saver's settings dialog. It edits the seven values that belong to the
// screen saver, saves them with OK, and can test the show with the values on screen unsaved.
#include <QDialog>
#include <QUrl>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TScnSaverSettings;
class TScrn;

class TSetup : public QDialog {
    Q_OBJECT
public:
    explicit TSetup(TScnSaverSettings& settings, QWidget* parent = nullptr);

    // Loads the settings again and sets the controls (done once, when first shown).
    void FirstActivate();
    void GetSettings();
    void BtnOkClick();
    void BtnCloseClick();
    void BtnTestClick();
    // The diagnostics box of a right click on the maker label.
    QString DiagnosticsText();

    // Called with the test's show window before it runs (tests close it from here).
    std::function<void(TScrn&)> BeforeTestShow;
    // Opens the maker's web site; the desktop's browser by default.
    std::function<void(const QUrl&)> OpenUrl;

    QCheckBox* cbRandomize;
    QSpinBox* EditDelay;
    QCheckBox* cbAvgColors;
    QCheckBox* cbUseTrans;
    QComboBox* cbTransEffect;
    QSpinBox* EditTransDelay;
    QCheckBox* cbTransDissolve;
    QLabel* LblDbLocation;
    QLabel* LblMaker;
    QPushButton* BtnTest;
    QPushButton* BtnClose;
    QPushButton* BtnOk;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateEnabling();
    void Guarded(const char* name, const std::function<void()>& body);

    TScnSaverSettings& FSettings;
    bool FActivated = false;
};

// The maker's web site as the link opens it: always https, whatever scheme the branding gives;
// empty for anything that is not a web address.
QUrl ScnSaverMakerUrl(const QString& webSite);

// The effect list of the dialog; index 0 is "Random".
const QStringList& ScnSaverEffectNames();
