#pragma once
// The album view's page until the album view itself is part of the program: it shows which
// library is open and how many pictures it holds, read straight from the index database.
#include "main/MainFrameView.h"

#include <QWidget>

class QLabel;

class TLibrarySummaryView : public QWidget, public TMainFrameAlbumView {
    Q_OBJECT
public:
    explicit TLibrarySummaryView(QWidget* parent = nullptr);

    QWidget* Form() override { return this; }
    void LoadAllNdxData(const QString& picFolder) override { Refresh(); }
    void OnDisplay() override { Refresh(); }
    QString GetSelectionMsg() override;
    // Reads the open library's name and picture count again.
    void Refresh();

private:
    QLabel* FTitle;
    QLabel* FDetails;
    int FPictureCount = 0;
};
