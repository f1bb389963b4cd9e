#pragma once
// TCvHtmlMemo: shows a caption or description as HTML or as word-wrapped plain text, and lets
// the user edit it in place. Owners set Text and the font properties and store the text again
// from OnEditApplied. Captions come from picture metadata, so the HTML view never fetches
// anything: images from outside show as missing, and only web and mail links are opened.
#include <QColor>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QWidget>

// The HTML view of a caption: no remote resources, links reported instead of followed.
class TCaptionBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit TCaptionBrowser(QWidget* parent = nullptr);
    // Only data: images are shown; every other resource is missing.
    QVariant loadResource(int type, const QUrl& name) override;

Q_SIGNALS:
    void DoubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The plain-text view; a click starts editing.
class TCaptionLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
Q_SIGNALS:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class TCvHtmlMemo : public QWidget {
    Q_OBJECT
public:
    explicit TCvHtmlMemo(QWidget* parent = nullptr);

    QString Text() const { return FText; }
    void SetText(const QString& text);
    int HeightLimit() const { return FHeightLimit; }
    void SetHeightLimit(int value);
    int FixedHeight() const { return FFixedHeight; }
    void SetFixedHeight(int value);
    bool AutoCenterHtml() const { return FAutoCenterHtml; }
    void SetAutoCenterHtml(bool value);
    QString DisplayWhenBlank() const { return FDisplayWhenBlank; }
    void SetDisplayWhenBlank(const QString& value);
    QString EditCaption() const { return FEditCaption; }
    void SetEditCaption(const QString& value) { FEditCaption = value; }
    QColor BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(const QColor& color);
    int FontSize() const { return FFontSize; }
    void SetFontSize(int size);
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor& color);
    QString FontName() const { return FFontName; }
    void SetFontName(const QString& name);
    void SetFontBold(bool value);
    void SetFontItalic(bool value);
    void SetFontUnderline(bool value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }

    bool IsEditing() const;
    void CopyToClipboard();
    void CutToClipboard();

    void StartEditMode();
    void ApplyEditChanges();
    void CancelEditMode();
    void Redisplay();

    // Opens a link the caption's reader clicked: http, https and mailto only.
    void HtmlCaptionHotSpotClick(const QUrl& url);
    // Whether a caption link may be opened.
    static bool IsOpenableLink(const QUrl& url);

    // The children, for the owners' layouts and for tests.
    QPlainTextEdit* Memo() const { return FMemo; }
    TCaptionBrowser* Viewer() const { return FViewer; }
    TCaptionLabel* TextLabel() const { return FTextLabel; }
    QLabel* CaptionLabel() const { return FCaptionLabel; }

Q_SIGNALS:
    void OnEditStart(QObject* sender);
    void OnEditApplied(QObject* sender);
    void OnEditCancelled(QObject* sender);
    void OnGotoNext(QObject* sender);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void HideAll();
    void Resized();
    void ResizeDisplayWidth(QWidget* child);
    void ResizeDisplayHeight(QWidget* child);
    void SetPanelHeight(int height);
    void SetChildHeight(QWidget* child, int height);
    void ApplyFonts();
    void EndEditing();
    bool MemoCaptionKeyDown(QKeyEvent* event);

    QString FText;
    int FHeightLimit = 0;
    int FFixedHeight = 0;
    bool FAutoCenterHtml = true;
    QString FDisplayWhenBlank = QStringLiteral("<Click here to edit>");
    QString FEditCaption;
    QColor FBackgroundColor;
    int FFontSize = 10;
    QColor FFontColor = Qt::black;
    QString FFontName = QStringLiteral("Verdana");
    bool FFontBold = false;
    bool FFontItalic = false;
    bool FFontUnderline = false;
    bool FReadOnly = false;
    bool FEditing = false;
    bool FInResize = false;

    QPlainTextEdit* FMemo;
    TCaptionBrowser* FViewer;
    TCaptionLabel* FTextLabel;
    QLabel* FCaptionLabel;
};
