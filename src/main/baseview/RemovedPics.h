#pragma once
// TFormRemovedPics: asks what the next sync does with published pictures whose files were
// removed from the picture folders: retrieve them from the website, or remove them there.
// Modal; made for one question and freed when it closes.
#include <QDialog>
#include <QStringList>

class QListWidget;

class TFormRemovedPics : public QDialog {
    Q_OBJECT
public:
    explicit TFormRemovedPics(const QStringList& fileNames, QWidget* parent = nullptr);

    QListWidget* lbFiles = nullptr;
};

// The open prompt; nil while none is open.
extern TFormRemovedPics* FormRemovedPics;

// True when the user chose "Retrieve pictures"; false for "Remove from website", a window
// closed otherwise, or at once while another prompt is open.
bool PromptForRemovedPics(const QStringList& fileNames);
