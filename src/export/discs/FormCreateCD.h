#pragma once
// TFormCreateCD: the picture-disc wizard. It puts albums and pictures with a subset library on a
// disc in a recorder, an image file or a folder; the program opens such a disc from its device
// view. Created, shown and freed by DisplayCreateCDWizard.
#include "export/discs/DiscWizard.h"

class TCvAlbum;

class TFormCreateCD : public TDiscWizard {
    Q_OBJECT
public:
    TFormCreateCD(TDiscWizardHost host, QWidget* parent = nullptr);

    QCheckBox* cbUsePrefs = nullptr;
    QCheckBox* cbResize = nullptr;
    QComboBox* cbReduceAmt = nullptr;
    QComboBox* cbCompression = nullptr;
    QComboBox* cbReduceMethod = nullptr;
    QCheckBox* cbIncludeBatches = nullptr;
    QCheckBox* cbIncludeLocations = nullptr;
    QComboBox* cbStartupAlbum = nullptr;
    QCheckBox* cbSlideShow = nullptr;

    void FormActivate() override;
    void BtnCancelClick() override;
    // "Albums/" + the chosen start-up album's name; empty for "<All view>".
    QString SelectedStartupAlbumPath() const;

    static const QStringList& ReduceSizes();
    static const QStringList& ReduceMethods();

protected:
    void NextFrom(QWidget* page) override;
    void BackFrom(QWidget* page) override;
    void HandleBurnDone(int success, int cancelled) override;
    QString GaugeSuffix() const override;

private:
    void BuildOptionsPage();
    void BuildWhatPage();
    void DisplayIntro();
    void DisplayDestination();
    void DisplayCreateCDOptions();
    void DisplayCreateCDWhat();
    void DisplayCreateCDData();
    void DisplayFinish(bool success, const QString& driveLetter, bool cancelled);
    bool DestCheckReq();
    void DoCreateCD();
    void StopCreateCD();
    void cbResizeClick();
    QString DestText() const;
};

// The main window's "Create <disc>..." command: refuses an empty library, else runs the wizard
// on it with the album view's background work stopped.
struct TDiscCommandHost;
void DisplayCreateCDWizard(TDiscCommandHost& host);
