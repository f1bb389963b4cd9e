/*
 * Tests a caption control that shows its text in one of two child widgets, a rich text viewer or a
 * plain label, and swaps in an editor while the text is being changed. The tests set text and keys
 * directly and then look at which child is visible, what it holds and which signals fired. They
 * also pin down two limits on captions that carry HTML: which resources may load and which links
 * may open.
 */
#include "controls/CvHtmlMemo.h"
#include "common/PersonClick.h"

#include "Library/Utils/system/LibShell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// sendEvent delivers the key press at once to the given widget, so neither focus nor a visible
// window is needed and the effect can be checked on the next line.
void Key(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(target, &press);
}

} // namespace

TEST(CvHtmlMemoTest, HtmlDetectionChoosesTheViewerOrThePlainLabel) {
    struct TCase {
        const char* Text;
        bool Html;
    };
    // A line break tag or a <b>, closed or not, selects the viewer. Stray angle brackets, an
    // ampersand and an unclosed <i> stay with the label.
    const TCase cases[] = {{"<b>bold</b>", true},      {"line one<BR>line two", true},
                           {"a<br/>b", true},          {"<b>open bold", true},
                           {"a < b and c > d", false}, {"<i>open italic", false},
                           {"Tom & Jerry", false},     {"", false}};
    for (const TCase& c : cases) {
        TCvHtmlMemo memo;
        memo.resize(300, 50);
        memo.SetText(QString::fromUtf8(c.Text));
        // The memo itself is not shown, so isVisible() would be false for both children.
        // isVisibleTo() asks whether the child would appear if the memo did.
        EXPECT_EQ(memo.Viewer()->isVisibleTo(&memo), c.Html) << c.Text;
        EXPECT_EQ(memo.TextLabel()->isVisibleTo(&memo), !c.Html) << c.Text;
    }
}

TEST(CvHtmlMemoTest, PlainTextShowsAmpersandsAndTheBlankPromptAsTyped) {
    TCvHtmlMemo memo;
    memo.resize(300, 50);
    memo.SetText("Tom & Jerry");
    EXPECT_EQ(memo.TextLabel()->text(), "Tom & Jerry");
    EXPECT_EQ(memo.TextLabel()->textFormat(), Qt::PlainText);
    // Spaces alone count as blank and bring up the prompt. Its angle brackets show as typed
    // because the label's format is plain text.
    memo.SetText("   ");
    EXPECT_EQ(memo.TextLabel()->text(), "<Click here to edit>");
}

TEST(CvHtmlMemoTest, NothingToShowMakesTheControlEightHigh) {
    TCvHtmlMemo memo;
    memo.resize(300, 50);
    // With the prompt emptied too, there is neither text nor prompt to draw, and the height drops
    // from 50 to 8.
    memo.SetDisplayWhenBlank("");
    memo.SetText("");
    EXPECT_EQ(memo.height(), 8);
}

TEST(CvHtmlMemoTest, HtmlIsCentredWhenAskedAndHeightLimitAddsAScrollBar) {
    TCvHtmlMemo memo;
    memo.resize(300, 50);
    memo.SetText("<p>one</p>");
    // The mask strips the other alignment bits, so this looks at horizontal centring alone.
    EXPECT_EQ(memo.Viewer()->document()->firstBlock().blockFormat().alignment() & Qt::AlignHCenter,
              Qt::AlignHCenter);
    // The setting acts on the text already loaded; no second SetText is needed.
    memo.SetAutoCenterHtml(false);
    EXPECT_NE(memo.Viewer()->document()->firstBlock().blockFormat().alignment() & Qt::AlignHCenter,
              Qt::AlignHCenter);

    // Twelve paragraphs need far more than 60 pixels, so the limit decides the height and the
    // viewer has to scroll.
    QString tall;
    for (int i = 0; i < 12; ++i) {
        tall += QStringLiteral("<p>line %1</p>").arg(i);
    }
    memo.SetHeightLimit(60);
    memo.SetText(tall);
    EXPECT_EQ(memo.height(), 60);
    EXPECT_EQ(memo.Viewer()->height(), 60);
    EXPECT_EQ(memo.Viewer()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // A fixed height replaces the computed one, even though the limit of 60 would allow more.
    memo.SetFixedHeight(30);
    EXPECT_EQ(memo.height(), 30);
}

TEST(CvHtmlMemoTest, CaptionImagesAreNeverFetched) {
    QTemporaryDir dir;
    const QString local = dir.filePath("pic.png");
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The file really exists and holds a valid picture, so when the viewer refuses it below, the
    // reason is its address and not a failed read.
    ASSERT_TRUE(image.save(local));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");

    TCaptionBrowser viewer;
    EXPECT_FALSE(
        viewer.loadResource(QTextDocument::ImageResource, QUrl("http://127.0.0.1:9/pixel.png")).isValid());
    EXPECT_FALSE(viewer.loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(local)).isValid());
    EXPECT_FALSE(
        viewer.loadResource(QTextDocument::StyleSheetResource, QUrl("https://example.org/a.css")).isValid());
    // A data: address carries the picture's bytes in itself, so it can be shown without reading a
    // file or the network.
    const QUrl inlineImage("data:image/png;base64," + QString::fromLatin1(png.toBase64()));
    EXPECT_TRUE(viewer.loadResource(QTextDocument::ImageResource, inlineImage).isValid());
}

TEST(CvHtmlMemoTest, OnlyWebAndMailLinksAreOpened) {
    QList<QUrl> opened;
    // Stands in for the system's opener and reports success. It captures a local list, so it is
    // reset once the links have been tried.
    SetUrlOpenerForTesting([&](const QUrl& url) {
        opened << url;
        return true;
    });
    TCvHtmlMemo memo;
    // Of these seven links the first four must be dropped, leaving https, http and mailto in that
    // order.
    for (const char* link :
         {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "smb://host/share",
          "https://example.org/page", "http://example.org/", "mailto:someone@example.org"}) {
        memo.HtmlCaptionHotSpotClick(QUrl(QString::fromLatin1(link)));
    }
    SetUrlOpenerForTesting(nullptr);
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0].scheme(), "https");
    EXPECT_EQ(opened[1].scheme(), "http");
    EXPECT_EQ(opened[2].scheme(), "mailto");
}

TEST(CvHtmlMemoTest, EnterStoresTheEditAndEscapeRestoresTheText) {
    TCvHtmlMemo memo;
    memo.resize(300, 50);
    memo.SetText("old caption");
    QSignalSpy applied(&memo, &TCvHtmlMemo::OnEditApplied);
    QSignalSpy cancelled(&memo, &TCvHtmlMemo::OnEditCancelled);

    memo.StartEditMode();
    ASSERT_TRUE(memo.Memo()->isVisibleTo(&memo));
    memo.Memo()->setPlainText("typed but dropped");
    // Escape cancels with Shift held as well. The typed text is dropped, and both the stored text
    // and the label keep the old caption.
    Key(memo.Memo(), Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(memo.Text(), "old caption");
    EXPECT_EQ(memo.TextLabel()->text(), "old caption");
    EXPECT_EQ(cancelled.count(), 1);

    memo.StartEditMode();
    memo.Memo()->setPlainText("new caption");
    Key(memo.Memo(), Qt::Key_Return);
    EXPECT_EQ(memo.Text(), "new caption");
    EXPECT_FALSE(memo.Memo()->isVisibleTo(&memo));
    EXPECT_EQ(applied.count(), 1);
}

TEST(CvHtmlMemoTest, CtrlEnterMovesToTheNextItemAndKeepsEditing) {
    TCvHtmlMemo memo;
    memo.resize(300, 50);
    memo.SetText("first");
    QStringList stored;
    // The text is recorded at the moment the edit is applied. It reads "first edited", which
    // proves that storing comes before OnGotoNext; in the other order the new item's text would be
    // recorded, and the edit would land on the wrong item.
    QObject::connect(&memo, &TCvHtmlMemo::OnEditApplied, [&] { stored << memo.Text(); });
    // Plays the owner's part: it loads the next item during the signal, and the editor then
    // reopens with that text.
    QObject::connect(&memo, &TCvHtmlMemo::OnGotoNext, [&] { memo.SetText("second"); });
    memo.StartEditMode();
    memo.Memo()->setPlainText("first edited");
    Key(memo.Memo(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(stored, QStringList{"first edited"});
    EXPECT_TRUE(memo.Memo()->isVisibleTo(&memo));
    EXPECT_EQ(memo.Memo()->toPlainText(), "second");
}

TEST(CvHtmlMemoTest, ReadOnlyCaptionIgnoresClicks) {
    TCvHtmlMemo memo;
    memo.resize(300, 50);
    memo.SetText("caption");
    memo.SetReadOnly(true);
    memo.show();
    // The spy is made just before the click, so any start of editing it records would come from
    // that click.
    QSignalSpy started(&memo, &TCvHtmlMemo::OnEditStart);
    EXPECT_TRUE(testsupport::clickOn(memo.TextLabel()));
    EXPECT_EQ(started.count(), 0);
    EXPECT_FALSE(memo.Memo()->isVisibleTo(&memo));
}
