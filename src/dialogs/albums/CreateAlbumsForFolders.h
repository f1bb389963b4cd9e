#pragma once
// TFormCreateAlbumsForFolders: the modal dialog that turns a folder inside the watch folders into
// albums and sub-albums (the folder itself optionally as one node, each sub-folder a sub-album,
// the pictures added to them), below a chosen album or at the top of the album tree. Made for
// one call by the album tree's "Create albums to match folders..." and freed afterwards.
#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class TCvGroup;
class TCvIndexFile;

class TFormCreateAlbumsForFolders : public QDialog {
    Q_OBJECT
public:
    explicit TFormCreateAlbumsForFolders(TCvIndexFile& library, QWidget* parent = nullptr);
    ~TFormCreateAlbumsForFolders() override;

    // Shows the dialog for the folder; true when OK made the albums.
    bool ShowDialog(const QString& folder);
    // Fills the controls for the folder (what ShowDialog does before it shows the dialog).
    void Prepare(const QString& folder);
    void LblDestinationClick();
    void BtnOkClick();

    // The album view brings its tree and albums up to date after the albums were made.
    std::function<void()> FinishedMergingFolders;
    // The destination chosen: nullptr for the top level of the album tree.
    TCvGroup* Destination() const { return FDestination; }

    QLabel* LblExplanation = nullptr;
    QLabel* LblSourceFolder = nullptr;
    QLabel* LblDestination = nullptr;
    QCheckBox* ChkSingleTopLevel = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    void ShowDestination();

    TCvIndexFile& FLibrary;
    QString FFolder;
    TCvGroup* FDestination = nullptr;
};
