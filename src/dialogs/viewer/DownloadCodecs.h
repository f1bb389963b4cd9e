#pragma once
// TFormDownloadCodecs: the notice shown when a raw picture's camera format is one the raw
// decoder (LibRaw) cannot read. It links to LibRaw's list of supported cameras, and "Do not show
// this message again" clears the preference that allows it.
#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

class TFormDownloadCodecs : public QDialog {
    Q_OBJECT
public:
    explicit TFormDownloadCodecs(QWidget* parent = nullptr);

    static QString SupportedCamerasUrl();
    void LabelURLClick();
    void BtnCloseClick();

    QLabel* LblNeeds;
    QLabel* LblExplain;
    QLabel* LabelURL;
    QCheckBox* cbDisplayDialog;
    QPushButton* BtnClose;
};

// The DisplayCodecDlg preference: whether the notice may show, and clearing it (written with
// the preferences' next save). The program sets both; without them the notice may show and the
// check box changes nothing.
void SetRawCodecNoticePrefs(std::function<bool()> enabled, std::function<void()> disable);

// Shows the notice, centred on the parent. Failures are raised as "DisplayDownloadCodecsDlg : ".
void DisplayDownloadCodecsDlg(QWidget* parent = nullptr);

// The notice at most once per program run and only while the preference allows it; true when
// it was shown by this call. The viewer and the album view both come here, so they share the
// one showing.
bool ShowRawCodecNoticeOnce(QWidget* parent = nullptr);
bool RawCodecNoticeShown();
// Forgets the showing of this run (tests).
void ResetRawCodecNoticeForTesting();
