/*
 * Shows a caption as HTML or plain text and lets the user edit it in place. Of three overlapping
 * children, the viewer serves HTML, the label plain text and the memo editing. Redisplay picks the
 * child, gives it the full width, fills it, measures it and then fits the widget's own height to
 * it. FInResize keeps those height changes from starting another layout. An edit begins in
 * StartEditMode and ends through the event filter in ApplyEditChanges or CancelEditMode, both of
 * which return to Redisplay.
 */
#include "controls/CvHtmlMemo.h"

#include "Library/Utils/core/LibUtilsStrings.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/system/LibShell.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextDocument>

#include <cmath>

// ---- TCaptionBrowser ---------------------------------------------------------------------

TCaptionBrowser::TCaptionBrowser(QWidget* parent) : QTextBrowser(parent) {
    // The browser only reports a clicked link; HtmlCaptionHotSpotClick decides whether it is
    // opened.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    // No scroll bars at first, since the widget grows with its content. ResizeDisplayHeight allows
    // the vertical one when the height is cut.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QVariant TCaptionBrowser::loadResource(int type, const QUrl& name) {
    // A caption is outside data: fetching its images would report the viewer to anyone and
    // reach local services. Inline data images are the only ones shown.
    if (type != QTextDocument::ImageResource || name.scheme() != QLatin1String("data")) {
        return QVariant();
    }
    // data:[<type>][;base64],<data>
    const QString text = name.toString(QUrl::FullyEncoded).mid(5);
    // The five characters of "data:" are already gone. In image/png;base64,xxxx the part before
    // the comma tells the encoding and the part after it is the data; without a comma there is no
    // image.
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0) {
        return QVariant();
    }
    // Percent decoding comes before Base64, because characters such as "+" or "=" may arrive as
    // %2B or %3D.
    const QByteArray payload = QByteArray::fromPercentEncoding(text.mid(comma + 1).toLatin1());
    const QByteArray bytes =
        text.left(comma).endsWith(QLatin1String(";base64")) ? QByteArray::fromBase64(payload) : payload;
    // The image format is detected from the bytes; the type named in the address is not used.
    const QImage image = QImage::fromData(bytes);
    return image.isNull() ? QVariant() : QVariant(image);
}

void TCaptionBrowser::mouseDoubleClickEvent(QMouseEvent* event) {
    QTextBrowser::mouseDoubleClickEvent(event);
    Q_EMIT DoubleClicked();
}

void TCaptionLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    Q_EMIT Clicked();
}

// ---- TCvHtmlMemo -------------------------------------------------------------------------

TCvHtmlMemo::TCvHtmlMemo(QWidget* parent) : QWidget(parent) {
    FBackgroundColor = palette().color(QPalette::Button);
    setAutoFillBackground(true);

    FMemo = new QPlainTextEdit(this);
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMemo->setToolTip(QStringLiteral("Enter saves editing changes, Shift-Enter adds a carriage return to the "
                                     "text, Escape cancels changes."));
    // Enter, Escape and the loss of focus in the editor reach this widget through the filter.
    FMemo->installEventFilter(this);

    FViewer = new TCaptionBrowser(this);
    // HTML needs a double click to start editing, which leaves single clicks to its links. The
    // plain label starts on a single click.
    connect(FViewer, &TCaptionBrowser::DoubleClicked, this, [this] { StartEditMode(); });
    connect(FViewer, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { HtmlCaptionHotSpotClick(url); });

    FTextLabel = new TCaptionLabel(this);
    // Plain text: no rich-text guessing and no accelerators, so "&" and "<...>" show as typed.
    FTextLabel->setTextFormat(Qt::PlainText);
    FTextLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    FTextLabel->setWordWrap(true);
    FTextLabel->setAutoFillBackground(true);
    connect(FTextLabel, &TCaptionLabel::Clicked, this, [this] { StartEditMode(); });

    FCaptionLabel = new QLabel(this);
    FCaptionLabel->setTextFormat(Qt::PlainText);
    FCaptionLabel->setFont(QFont(QStringLiteral("Tahoma")));

    for (QWidget* child : {static_cast<QWidget*>(FMemo), static_cast<QWidget*>(FViewer),
                           static_cast<QWidget*>(FTextLabel), static_cast<QWidget*>(FCaptionLabel)}) {
        child->hide();
    }
    ApplyFonts();
}

// Passes colours and fonts on to the children. The viewer takes only name, size and colours; bold,
// italic and underline apply to the plain label alone. The viewer paints its background with the
// Base role, the label and this widget with Window, so the colour is set in both roles.
void TCvHtmlMemo::ApplyFonts() {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, FBackgroundColor);
    setPalette(pal);

    QFont viewerFont(FFontName);
    viewerFont.setPointSize(FFontSize);
    FViewer->document()->setDefaultFont(viewerFont);
    QPalette viewerPal = FViewer->palette();
    viewerPal.setColor(QPalette::Base, FBackgroundColor);
    viewerPal.setColor(QPalette::Text, FFontColor);
    FViewer->setPalette(viewerPal);

    QFont labelFont(viewerFont);
    labelFont.setBold(FFontBold);
    labelFont.setItalic(FFontItalic);
    labelFont.setUnderline(FFontUnderline);
    FTextLabel->setFont(labelFont);
    QPalette labelPal = FTextLabel->palette();
    labelPal.setColor(QPalette::Window, FBackgroundColor);
    labelPal.setColor(QPalette::WindowText, FFontColor);
    FTextLabel->setPalette(labelPal);
}

void TCvHtmlMemo::SetText(const QString& text) {
    PlainGuard("CvHTMLMemo.SetText: ", [&] {
        // The text is kept untrimmed; Redisplay trims only its own copy, so editing later opens
        // the text exactly as given.
        FText = text;
        Redisplay();
    });
}

void TCvHtmlMemo::SetHeightLimit(int value) {
    PlainGuard("CvHTMLMemo.SetHeightLimit: ", [&] {
        // 0 means no limit. The limit has no effect while a fixed height is set.
        FHeightLimit = value;
        Redisplay();
    });
}

void TCvHtmlMemo::SetFixedHeight(int value) {
    // 0 lets the height follow the content again.
    FFixedHeight = value;
    Redisplay();
}

void TCvHtmlMemo::SetAutoCenterHtml(bool value) {
    FAutoCenterHtml = value;
    Redisplay();
}

void TCvHtmlMemo::SetDisplayWhenBlank(const QString& value) {
    // This text is only displayed. StartEditMode loads FText, so a blank caption still opens an
    // empty editor.
    FDisplayWhenBlank = value;
    Redisplay();
}

void TCvHtmlMemo::SetBackgroundColor(const QColor& color) {
    FBackgroundColor = color;
    ApplyFonts();
    Redisplay();
}

void TCvHtmlMemo::SetFontSize(int size) {
    PlainGuard("CvHTMLMemo.SetFontSize: ", [&] {
        FFontSize = size;
        // ApplyFonts has to run before Redisplay, which measures the text with the fonts set
        // there. The other font setters keep the same order.
        ApplyFonts();
        Redisplay();
    });
}

void TCvHtmlMemo::SetFontColor(const QColor& color) {
    PlainGuard("CvHTMLMemo.setFontColor: ", [&] {
        FFontColor = color;
        ApplyFonts();
        Redisplay();
    });
}

void TCvHtmlMemo::SetFontName(const QString& name) {
    PlainGuard("CvHTMLMemo.SetFontName: ", [&] {
        FFontName = name;
        ApplyFonts();
        Redisplay();
    });
}

void TCvHtmlMemo::SetFontBold(bool value) {
    PlainGuard("CvHTMLMemo.SetFontBold: ", [&] {
        FFontBold = value;
        ApplyFonts();
        Redisplay();
    });
}

void TCvHtmlMemo::SetFontItalic(bool value) {
    PlainGuard("CvHTMLMemo.SetFontItalize: ", [&] {
        FFontItalic = value;
        ApplyFonts();
        Redisplay();
    });
}

void TCvHtmlMemo::SetFontUnderline(bool value) {
    PlainGuard("CvHTMLMemo.SEtFontUnderline: ", [&] {
        FFontUnderline = value;
        ApplyFonts();
        Redisplay();
    });
}

bool TCvHtmlMemo::IsEditing() const {
    return FMemo->isVisible() && FMemo->hasFocus();
}

void TCvHtmlMemo::CopyToClipboard() {
    if (FMemo->isVisible()) {
        FMemo->copy();
    }
}

void TCvHtmlMemo::CutToClipboard() {
    if (FMemo->isVisible()) {
        FMemo->cut();
    }
}

void TCvHtmlMemo::HideAll() {
    PlainGuard("CvHTMLMemo.HideAll: ", [&] {
        for (QWidget* child : {static_cast<QWidget*>(FMemo), static_cast<QWidget*>(FViewer),
                               static_cast<QWidget*>(FTextLabel), static_cast<QWidget*>(FCaptionLabel)}) {
            child->hide();
            // Only the width is cleared; ResizeDisplayWidth sets it again for the child that is
            // shown. The height must survive, because StartEditMode sets the editor's height
            // before it calls HideAll.
            child->resize(0, child->height());
        }
    });
}

void TCvHtmlMemo::SetPanelHeight(int height) {
    // The limits are compared as well as the height: a widget that happens to have the right
    // height may still not be fixed to it.
    if (height != this->height() || minimumHeight() != height || maximumHeight() != height) {
        setFixedHeight(height);
    }
}

void TCvHtmlMemo::SetChildHeight(QWidget* child, int height) {
    child->resize(child->width(), std::max(0, height));
}

void TCvHtmlMemo::Redisplay() {
    PlainGuard("CvHTMLMemo.Redisplay: ", [&] {
        // The old value is saved and put back, not simply cleared, so a call made during another
        // layout does not lift that layout's guard.
        const bool wasInResize = FInResize;
        FInResize = true;
        QString t = FText.trimmed();
        HideAll();
        // The replacement text goes through the same HTML test, so it may be HTML too.
        if (t.isEmpty() && !FDisplayWhenBlank.isEmpty()) {
            t = FDisplayWhenBlank;
        }
        if (IsHtmlText(t)) {
            FViewer->show();
            ResizeDisplayWidth(FViewer);
            FViewer->setHtml(FAutoCenterHtml ? QStringLiteral("<center>") + t + QStringLiteral("</center>")
                                             : t);
            // The wrap width must be set before the size is read, or the height would belong to
            // different line breaks. A document height of 41.3 becomes 42, and with the extra 10
            // the viewer gets 52.
            FViewer->document()->setTextWidth(FViewer->width());
            SetChildHeight(FViewer, int(std::ceil(FViewer->document()->size().height())) + 10);
            ResizeDisplayHeight(FViewer);
        } else {
            ResizeDisplayWidth(FTextLabel);
            FTextLabel->show();
            FTextLabel->setText(t);
            // An empty text gives the label no height; ResizeDisplayHeight then keeps the widget
            // itself at 8 pixels.
            FTextLabel->resize(width(), t.isEmpty() ? 0 : FTextLabel->heightForWidth(width()));
            ResizeDisplayHeight(FTextLabel);
        }
        FInResize = wasInResize;
    });
}

void TCvHtmlMemo::ResizeDisplayWidth(QWidget* child) {
    PlainGuard("CvHTMLMemo.ResizeDisplayWidth: ", [&] {
        // Only the editor has a caption beside it; other children fill the whole width.
        if (child == FMemo && !FEditCaption.isEmpty()) {
            FMemo->move(FMemo->x(), 0);
            FCaptionLabel->show();
            FCaptionLabel->setText(FEditCaption);
            FCaptionLabel->adjustSize();
            FCaptionLabel->move(0, FCaptionLabel->y());
            FCaptionLabel->update();
            // A rectangle's right edge is its last pixel, hence the 1; the 10 is the gap. With a
            // caption 80 wide at x = 0 the editor starts at 79 + 1 + 10 = 90, and in a widget 300
            // wide it gets 300 - 80 - 0 - 10 = 210, ending exactly at the edge.
            const int left = FCaptionLabel->geometry().right() + 1 + 10;
            FMemo->setGeometry(left, 0,
                               std::max(0, width() - FCaptionLabel->width() - FCaptionLabel->x() - 10),
                               FMemo->height());
            return;
        }
        child->setGeometry(0, 0, width(), child->height());
    });
}

// Fits the widget's height to the child. A fixed height wins, then the limit, then the child's own
// height; a blank label gets 8 pixels. With a limit of 100, a child 140 high is cut to 100 and the
// widget follows.
void TCvHtmlMemo::ResizeDisplayHeight(QWidget* child) {
    PlainGuard("CvHTMLMemo.ResizeDisplayHeight: ", [&] {
        // Taken before any cut, as the test for scroll bars below compares the final height with
        // what the content wanted.
        const int h0 = child->height();
        if (FFixedHeight != 0) {
            SetPanelHeight(FFixedHeight);
            SetChildHeight(child, FFixedHeight);
        } else if (!FText.trimmed().isEmpty() || !FDisplayWhenBlank.isEmpty() || child != FTextLabel) {
            if (FHeightLimit != 0) {
                const int h = std::min(FHeightLimit, child->height());
                if (h != child->height()) {
                    SetChildHeight(child, h);
                }
                SetPanelHeight(h);
            } else {
                SetPanelHeight(child->height());
            }
        } else {
            SetPanelHeight(8);
        }
        if (height() < h0) {
            if (child == FViewer) {
                FViewer->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            } else if (child == FMemo) {
                FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            }
        }
        if (child == FMemo && !FEditCaption.isEmpty()) {
            // Centred only now, because the widget's final height is not known earlier.
            FCaptionLabel->move(FCaptionLabel->x(), height() / 2 - FCaptionLabel->height() / 2);
        }
    });
}

void TCvHtmlMemo::Resized() {
    PlainGuard("CvHTMLMemo.Resized: ", [&] {
        for (QWidget* child : {static_cast<QWidget*>(FTextLabel), static_cast<QWidget*>(FViewer),
                               static_cast<QWidget*>(FMemo)}) {
            // Asks whether the child would show within this widget, so the layout also works while
            // the window itself is still hidden.
            if (!child->isVisibleTo(this)) {
                continue;
            }
            ResizeDisplayWidth(child);
            if (child == FTextLabel && !FTextLabel->text().isEmpty()) {
                // A new width wraps the text differently, so the label's height is measured again
                // before the widget is fitted to it.
                SetChildHeight(FTextLabel, FTextLabel->heightForWidth(FTextLabel->width()));
            }
            ResizeDisplayHeight(child);
        }
    });
}

void TCvHtmlMemo::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Fitting the height resizes this widget and leads back here; without the flag the layout
    // would start itself again.
    if (FInResize) {
        return;
    }
    FInResize = true;
    Resized();
    FInResize = false;
}

void TCvHtmlMemo::StartEditMode() {
    if (FReadOnly) {
        return;
    }
    PlainGuard("CvHTMLMemo.StartEditMode: ", [&] {
        FInResize = true;
        // A plain label gets 20 pixels more room for editing, and the editor is at least 40 high:
        // a label of 30 gives 50, one of 10 gives 40. HTML keeps the viewer's height.
        const int h = IsHtmlText(FText) ? FViewer->height() : FTextLabel->height() + 20;
        SetChildHeight(FMemo, std::max(h, 40));
        HideAll();
        FMemo->show();
        FMemo->setPlainText(FText);
        ResizeDisplayWidth(FMemo);
        ResizeDisplayHeight(FMemo);
        FInResize = false;
        QApplication::processEvents();
        // Checked again because the events just processed may have hidden the editor.
        if (FMemo->isVisible()) {
            FMemo->setFocus();
        }
        QTextCursor cursor = FMemo->textCursor();
        cursor.movePosition(QTextCursor::Start);
        FMemo->setTextCursor(cursor);
        // Set only after the editor is shown and focused: until then the event filter ignores it,
        // so focus changes during the setup cannot end the edit.
        FEditing = true;
        Q_EMIT OnEditStart(this);
    });
}

void TCvHtmlMemo::EndEditing() {
    // The flag must be cleared before hiding. Hiding takes the focus away, and the filter would
    // answer that with ApplyEditChanges, which would save even a cancelled edit.
    FEditing = false;
    FMemo->hide();
}

void TCvHtmlMemo::ApplyEditChanges() {
    PlainGuard("CvHTMLMemo.ApplyEditChanges: ", [&] {
        EndEditing();
        // The hidden editor still holds its text. It is stored before the signal goes out, so
        // receivers read the new caption.
        SetText(FMemo->toPlainText());
        Q_EMIT OnEditApplied(this);
    });
}

void TCvHtmlMemo::CancelEditMode() {
    PlainGuard("CvHTMLMemo.CancelEditMode: ", [&] {
        EndEditing();
        // FText was not touched while editing, so showing it again is all that cancelling takes.
        Redisplay();
        Q_EMIT OnEditCancelled(this);
    });
}

// Returns true for keys handled here, which keeps them from the editor. Shift-Enter matches no
// case and goes on to the editor as a line break.
bool TCvHtmlMemo::MemoCaptionKeyDown(QKeyEvent* event) {
    return PlainGuard("HTMLMemo.MemoCaptionKeyDown: ", [&] {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Enter on the number pad carries the keypad modifier; without removing it, that key would
        // not count as plain Enter.
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        if (enter && mods == Qt::NoModifier) {
            ApplyEditChanges();
            return true;
        }
        if (enter && mods == Qt::ControlModifier) {
            ApplyEditChanges();
            // With no receiver Ctrl-Enter acts like Enter. Otherwise a directly connected receiver
            // runs before StartEditMode, so a text it sets here is the one that opens for editing.
            if (receivers(SIGNAL(OnGotoNext(QObject*))) > 0) {
                Q_EMIT OnGotoNext(this);
                StartEditMode();
            }
            return true;
        }
        if (event->key() == Qt::Key_Escape) {
            CancelEditMode();
            return true;
        }
        return false;
    });
}

bool TCvHtmlMemo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FMemo && FEditing) {
        if (event->type() == QEvent::KeyPress) {
            return MemoCaptionKeyDown(static_cast<QKeyEvent*>(event));
        }
        // Leaving the editor saves the changes. The event is still passed on, so the editor
        // handles its loss of focus as usual.
        if (event->type() == QEvent::FocusOut) {
            ApplyEditChanges();
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TCvHtmlMemo::IsOpenableLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // A relative link such as page.html has no scheme and is therefore refused.
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                             scheme == QLatin1String("mailto"));
}

void TCvHtmlMemo::HtmlCaptionHotSpotClick(const QUrl& url) {
    PlainGuard("CvHTMLMemo.HtmlCaptionHotSpotClick: ", [&] {
        // Captions are written by whoever made the picture: file: links and program paths
        // would run or open anything on this computer, so only web and mail links go out.
        if (IsOpenableLink(url)) {
            // The encoded form keeps blanks and other special characters as percent codes in the
            // address handed over.
            DisplayURLWithBrowser(url.toString(QUrl::FullyEncoded));
        }
    });
}
