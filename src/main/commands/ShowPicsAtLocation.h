#pragma once
// TFormShowPicsAtLocation: the small window that pages through the pictures at one point of the
// album view's map: file name, caption and thumbnail of one picture at a time, and the
// full-screen viewer over all of them. Not modal, above the main window; made once and reused.
// It keeps its own copy of the point; the pictures are looked up in the library each time, so
// one that left the library meanwhile is simply not shown.
#include "controls/map/CvGoogleMap.h"

#include <QWidget>

#include <functional>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class TCvHtmlMemo;
class TCvIndexFile;
class TPict;

class TFormShowPicsAtLocation : public QWidget {
    Q_OBJECT
public:
    explicit TFormShowPicsAtLocation(QWidget* parent = nullptr);
    ~TFormShowPicsAtLocation() override;

    void CopyLoc(const TMapPt& point);
    // "Next >>" and "<< Previous" only when the point holds more than one picture.
    void SetupScn();
    // Shows picture index of the point (nothing for an index outside it).
    void ShowPic(int index);
    void BtnNextClick();
    void BtnPrevClick();
    void DisplayPicFullScn();

    int CurrentIndex() const { return FIndex; }
    int Count() const { return FPoint.FPicIds.GetCount(); }
    const TMapPt& Point() const { return FPoint; }

    // What the window needs of the rest of the program; defaults reach the real thing, tests
    // set them. The album view's library.
    std::function<TCvIndexFile*()> Library;
    // The full-screen viewer over the pictures, starting at one of them; while it is empty the
    // viewing button is disabled.
    std::function<void(const std::vector<TPict*>& picts, TCvIndexFile* library, int startIndex)> StartFullScn;

    QLabel* LblFilename;
    QLabel* ImagePreview;
    QPushButton* BtnView;
    QPushButton* BtnPrev;
    QPushButton* BtnNext;
    QFrame* Separator;
    TCvHtmlMemo* HtmlCaption;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Relayout();
    TPict* Locate(int index) const;

    TMapPt FPoint;
    int FIndex = 0;
};

// The window, once made; nil before.
extern TFormShowPicsAtLocation* FormShowPicsAtLocation;

// Shows the pictures of the map point, the first one first; failures are raised again with
// "ShowPicsAtLocation: ".
void ShowPicsAtLocation(const TMapPt& point);
