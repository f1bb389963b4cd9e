#pragma once
// TSpeedButtonBase: the windowless push button that TCoolButton and TIndexButton share: the
// speed button's states, grouping and mouse tracking, the glyph-and-caption layout, and a
// glyph taken from a program file with an optional launch of that program on click.
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QShortcut;

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

// Where glyph and caption go inside the face (face-relative, before the content offset).
struct TButtonPlacement {
    QPoint GlyphPos;
    QRect TextRect;
    // The drop-down arrow's top-left when an arrow is drawn.
    QPoint ArrowPos;
};

struct TButtonLayoutInput {
    QSize Face;
    QSize Glyph;
    QSize Text;
    TButtonLayout Layout = blGlyphLeft;
    int Margin = -1;
    int Spacing = 4;
    // blGlyphRight puts the caption first (index buttons) instead of the glyph at the far end.
    bool CaptionFirstWhenRight = false;
    // The drop-down arrow of an index button.
    bool Arrow = false;
};

// Places glyph and caption as the speed button does.
TButtonPlacement CalcButtonLayout(const TButtonLayoutInput& in);

class TSpeedButtonBase : public QWidget {
    Q_OBJECT
public:
    explicit TSpeedButtonBase(QWidget* parent = nullptr);

    QString Caption() const { return FCaption; }
    virtual void SetCaption(const QString& caption);
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool show);
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment alignment);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool wrap);
    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout layout);
    int Margin() const { return FMargin; }
    // Values below -1 are refused.
    void SetMargin(int margin);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int spacing);
    bool Flat() const { return FFlat; }
    void SetFlat(bool flat);
    bool Down() const { return FDown; }
    void SetDown(bool down);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int index);
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool allow);

    QString AppPath() const { return FAppPath; }
    void SetAppPath(const QString& path);
    QString AppDir() const { return FAppDir; }
    void SetAppDir(const QString& dir) { FAppDir = dir; }
    QString AppParams() const { return FAppParams; }
    void SetAppParams(const QString& params) { FAppParams = params; }
    bool AutoRun() const { return FAutoRun; }
    void SetAutoRun(bool autoRun) { FAutoRun = autoRun; }

    TButtonState State() const { return FState; }
    bool MouseInControl() const { return FMouseInControl; }

    // Fires OnClick, then the button's extras.
    virtual void Click();

    // How AutoRun starts a program; tests replace it. Arguments never pass through a shell.
    using TProgramStarter =
        std::function<bool(const QString& program, const QStringList& args, const QString& dir)>;
    static void SetProgramStarter(TProgramStarter starter);
    // Asked before a program is started; empty lets every start go on. The windows install one
    // that confirms the first run of a program whose path came from a shared library database.
    using TRunConfirmation = std::function<bool(const QString& program, const QStringList& args)>;
    static void SetRunConfirmation(TRunConfirmation confirmation);
    // The AutoRun launch: AppPath with AppParams split into arguments (quotes group), in AppDir.
    bool RunApp();

    // The 18x18 glyph made from a program file's icon.
    static QPixmap ProgramGlyph(const QString& path);
    // The checkerboard of the exclusive state.
    static const QBrush& PatternBrush();

Q_SIGNALS:
    void OnClick();
    void OnDblClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

    // Paint helpers for the subclasses.
    void CorrectState();
    // Draws the frame for the state; returns the face left for content and sets the offset.
    QRect DrawFrame(QPainter& p, bool noFrame, QPoint& offset);
    int TextFlags(bool ellipsis) const;
    QSize MeasureCaption(const QFontMetrics& fm, int faceWidth) const;
    void DrawCaption(QPainter& p, const QRect& rect, bool ellipsis);
    virtual void GlyphFromProgram(const QPixmap& glyph) = 0;
    // After a release that ended a press: a release inside clicks.
    virtual void ReleaseDone(bool inside);
    // Broadcast of a button of a group going down.
    void ButtonPressed(int groupIndex, TSpeedButtonBase* sender);
    void UpdateTracking();

    QString FCaption;
    bool FShowCaption = true;
    Qt::Alignment FAlignment = Qt::AlignHCenter;
    bool FWordWrap = false;
    TButtonLayout FLayout = blGlyphLeft;
    int FMargin = -1;
    int FSpacing = 4;
    bool FFlat = false;
    bool FDown = false;
    int FGroupIndex = 0;
    bool FAllowAllUp = false;
    QString FAppPath;
    QString FAppDir;
    QString FAppParams;
    bool FAutoRun = false;
    TButtonState FState = bsUp;
    bool FDragging = false;
    bool FMouseInControl = false;
    QShortcut* FAccelerator = nullptr;
};
