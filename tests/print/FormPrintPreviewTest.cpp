// The print preview with the PDF printer and with none: orientation from the first picture, zoom,
// layouts by orientation, the Rotate button, crop dragging, job titles, a failed job, and where
// the pictures land on the printed page for crop and for fit.
#include "print/FormPrintPreview.h"

#include "Library/Utils/objects/LibXML.h"
#include "Library/Utils/system/Branding.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"
#include "dialogs/DialogServices.h"
#include "print/FormPrintingMsg.h"
#include "print/layout/LayoutManager.h"
#include "print/layout/PrintFixtures.h"
#include "print/layout/PrintPictureList.h"
#include "print/printer/CvPrinterPapers.h"
#include "print/printer/CvPrinters.h"
#include "print/printer/PrivateCupsd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

namespace {

// CUPS reads its server once: the port of the scheduler one test starts; until then nothing
// answers there, so without the PDF printer the program has no printer at all.
const int kCupsPort = printfixtures::CupsPort();

class RecordingPrompter : public TMessagePrompter {
public:
    bool ShowMessage(const QString& caption, const QString& text, bool, bool) override {
        Shown << caption + ": " + text;
        return true;
    }
    bool AskYesNo(const QString&, const QString&) override { return true; }
    QStringList Shown;
};

class FormPrintPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDialogPrompter(&Prompter);
        Printer().SetPdfTestOutput(Pdf);
    }
    void TearDown() override {
        Form.reset();
        SetDialogPrompter(nullptr);
        Printer().SetPdfTestOutput({});
        PrinterPapers().Clear();
    }
    TFormPrintPreview& Open(const QStringList& files) {
        Form = std::make_unique<TFormPrintPreview>();
        Form->Init(Db.get());
        for (const QString& file : files) {
            Form->AddPicture(file);
        }
        Form->LoadPictures();
        return *Form;
    }
    void SelectLayout(const QString& name) {
        Form->CbLayout->setCurrentIndex(Form->CbLayout->findText(name + "    "));
    }
    // The printed page at 72 pixels per inch.
    QImage PrintedPage() {
        QProcess::execute("pdftoppm", {"-r", "72", "-png", "-singlefile", Pdf, Dir.filePath("page")});
        return QImage(Dir.filePath("page.png"));
    }
    static bool Blue(const QImage& page, int x, int y) {
        const QRgb p = page.pixel(x, y);
        return qBlue(p) > 200 && qRed(p) < 80 && qGreen(p) < 80;
    }
    static bool White(const QImage& page, int x, int y) { return page.pixel(x, y) == qRgb(255, 255, 255); }
    // Types the name into the open save dialog and presses Enter; an empty name cancels it. The
    // dialog is made the active window first, as a window manager makes a new dialog, and the
    // name field clicked: the dialog takes the typed name for the file only while its name field
    // has the focus (else the folder that the typing passed stays chosen, and Enter opens it).
    static void AnswerFileDialog(const QString& name) {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(10, [name] { AnswerFileDialog(name); });
            return;
        }
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }));
        if (name.isEmpty()) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            return;
        }
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        QTest::mouseClick(edit, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), edit);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    QTemporaryDir Dir;
    QString Pdf = Dir.filePath("print.pdf");
    std::unique_ptr<TCvDB> Db = printfixtures::LayoutsDb(Dir.filePath("lib.sq3"));
    QString Wide = printfixtures::WriteJpeg(Dir.filePath("wide.jpg"), 4000, 1000);
    QString Square = printfixtures::WriteJpeg(Dir.filePath("square.jpg"), 800, 800);
    RecordingPrompter Prompter;
    std::unique_ptr<TFormPrintPreview> Form;
};

TEST_F(FormPrintPreviewTest, WithoutAQueueThePicturesPrintInColourToAFileTheUserNames) {
    Printer().SetPdfTestOutput({});
    ASSERT_EQ(Printer().GetPrinters(), QStringList{TPrinter::kFilePrinterName});
    const QString red = printfixtures::WriteJpeg(Dir.filePath("red.jpg"), 800, 800, QColor(230, 20, 20));
    const QString green = printfixtures::WriteJpeg(Dir.filePath("green.jpg"), 800, 800, QColor(20, 200, 20));
    TFormPrintPreview& form = Open({red, green, Square});
    EXPECT_TRUE(form.BtnPrint->isEnabled());
    EXPECT_TRUE(form.BtnSetup->isEnabled());
    EXPECT_EQ(form.windowTitle(), "Print Preview - Letter sized paper on " + TPrinter::kFilePrinterName);
    SelectLayout("Four 3.5x5");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // The user names the file in the save dialog the Print button opens; then a Cancel prints
    // nothing.
    const QString out = Dir.filePath("family.pdf");
    for (const QString& answer : {out, QString()}) {
        QTimer::singleShot(0, [&] { AnswerFileDialog(answer); });
        QTest::mouseClick(form.BtnPrint, Qt::LeftButton);
    }
    ASSERT_TRUE(QFileInfo(out).isFile());
    QProcess::execute("pdftoppm", {"-r", "36", "-png", "-singlefile", out, Dir.filePath("family")});
    const QImage page(Dir.filePath("family.png"));
    ASSERT_EQ(page.size(), QSize(306, 396)) << "one Letter page";
    // The layout's four elements hold the three pictures (the fourth the first again), in colour.
    int reds = 0, greens = 0, blues = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            reds += c.red() > 180 && c.green() < 80 && c.blue() < 80;
            greens += c.green() > 150 && c.red() < 80 && c.blue() < 80;
            blues += c.blue() > 200 && c.red() < 80 && c.green() < 80;
        }
    }
    EXPECT_GT(reds, 2 * greens / 3) << "two elements red";
    EXPECT_GT(greens, 1000);
    EXPECT_GT(blues, 1000);
    EXPECT_TRUE(Prompter.Shown.isEmpty()) << Prompter.Shown.join("\n").toStdString();
}

TEST_F(FormPrintPreviewTest, AStoppedQueueIsShownOffline) {
    Printer().SetPdfTestOutput({});
    printfixtures::PrivateCupsd cupsd;
    if (!cupsd.Start()) {
        GTEST_SKIP() << cupsd.Error.toStdString();
    }
    Open({Square});
    Form->show();
    EXPECT_TRUE(Form->BtnPrint->isEnabled());
    EXPECT_TRUE(Form->windowTitle().endsWith(" sized paper on P")) << Form->windowTitle().toStdString();
    printfixtures::PrivateCupsd::Run("cupsdisable", {"P"});
    Form->UpdatePrinterCaption();
    EXPECT_EQ(Form->windowTitle(), "Print Preview - P OFFLINE");
    EXPECT_TRUE(testsupport::clickOn(Form->BtnPrint));
    EXPECT_EQ(Prompter.Shown, QStringList{"Error: Printer does not seem to be online or connected properly.  "
                                          "Please check all connections."});
    Form.reset();
    Printer().SetPdfTestOutput({});
}

TEST_F(FormPrintPreviewTest, LayoutsThatCannotBeLoadedLeaveNoPictureList) {
    auto broken = std::make_unique<TCvDB>(dbSQLite);
    broken->SetFilename(Dir.filePath("empty.sq3"));
    broken->SetConnected(true);
    TFormPrintPreview form;
    form.Init(broken.get());
    EXPECT_EQ(Prompter.Shown, QStringList{"Error: Unable to load layouts"});
    EXPECT_THROW(form.AddPicture(Square), std::exception);
    EXPECT_THROW(form.Display(), std::exception);
}

TEST_F(FormPrintPreviewTest, TheFirstPictureChoosesTheOrientation) {
    struct Case {
        bool pdfPrinter;
        QString first;
        bool portrait;
    };
    const std::vector<Case> cases = {
        {true, Wide, false}, {true, Square, true}, {false, Wide, false}, {false, Square, true}};
    for (const Case& c : cases) {
        Printer().SetPdfTestOutput(c.pdfPrinter ? Pdf : QString());
        TFormPrintPreview& form = Open({c.first, Wide});
        EXPECT_EQ(form.GetPortrait(), c.portrait) << c.pdfPrinter << c.first.toStdString();
        EXPECT_EQ(form.BtnPortrait->isChecked(), c.portrait);
        EXPECT_EQ(form.BtnLandscape->isChecked(), !c.portrait);
    }
    EXPECT_EQ(Form->windowTitle(), "Print Preview - Letter sized paper on " + TPrinter::kFilePrinterName);
    Printer().SetPdfTestOutput(Pdf);
    Open({Square});
    EXPECT_EQ(Form->windowTitle(), "Print Preview - Letter sized paper on PDF");
}

TEST_F(FormPrintPreviewTest, ZoomSizesThePaintBox) {
    Printer().SetPdfTestOutput({});
    TFormPrintPreview& form = Open({Square});
    form.CbZoom->setCurrentIndex(3);
    EXPECT_EQ(form.PaintBox->size(), QSize(836, 1076));
    form.CbZoom->setCurrentIndex(6);
    form.ScrollBox->resize(750, 553);
    EXPECT_DOUBLE_EQ(form.Zoom(), 0.5);
}

TEST_F(FormPrintPreviewTest, LayoutsFollowOrientationAndPaper) {
    TFormPrintPreview& form = Open({Square});
    EXPECT_EQ(form.CbLayout->itemText(0), "Fit To Page    ");
    EXPECT_FALSE(form.ActRotate->isVisible());
    SelectLayout("One 4x6");
    EXPECT_TRUE(form.ActRotate->isVisible());
    SelectLayout("Four 3.5x5");
    const int four = form.CbLayout->currentIndex();
    form.ChooseOrientation(false);
    EXPECT_EQ(form.CbLayout->currentIndex(), four);
    EXPECT_EQ(form.Layouts()->Layout().PictureCount(), 4);
    // A 5 x 7 paper has two generated layouts: the index falls back to the first.
    Printer().SetPaper(QPageSize(QSizeF(5, 7), QPageSize::Inch, "Card"));
    form.Layouts()->ResetLayoutIndex();
    form.AddPrintOptions();
    EXPECT_EQ(form.CbLayout->count(), 2);
    EXPECT_EQ(form.CbLayout->currentIndex(), 0);
    EXPECT_EQ(form.Layouts()->CurrentPaper()->Name(), "AutoGen Custom 5x7");
}

TEST_F(FormPrintPreviewTest, DraggingAWidePictureMovesItsCrop) {
    TFormPrintPreview& form = Open({Wide});
    form.show();
    form.CbZoom->setCurrentIndex(3);
    SelectLayout("One 3.5x5");
    QImage canvas(form.PaintBox->size(), QImage::Format_RGB32);
    QPainter painter(&canvas);
    form.PaintPage(painter);
    TLayout& layout = form.Layouts()->Layout();
    layout.CalcDrawInfo(form.PaintBox, true);
    const QPoint centre = layout.GetDrawInfo(0).Rect.center();
    ASSERT_GT(layout.GetDrawInfo(0).MaxCropOffset, 100);
    form.PaintBoxMouseDown(centre.x(), centre.y());
    form.PaintBoxMouseMove(centre.x() + 30, centre.y());
    EXPECT_EQ(layout.GetCropOffset(0), -30);
    EXPECT_EQ(form.PaintBox->cursor().shape(), Qt::SizeHorCursor);
    form.PaintBoxMouseUp();
    form.PaintBoxMouseMove(centre.x() + 60, centre.y());
    EXPECT_EQ(layout.GetCropOffset(0), -30);
    // Printing measures the page for the printer and keeps the crop for the screen.
    ASSERT_TRUE(testsupport::clickOn(form.BtnPrint));
    form.PaintPage(painter);
    EXPECT_EQ(layout.GetCropOffset(0), -30);
    EXPECT_EQ(layout.GetDrawInfo(0).Rect.center(), centre);
}

TEST_F(FormPrintPreviewTest, JobsAreNumberedAndAFailedJobIsReported) {
    TFormPrintPreview& form = Open({Square});
    form.show();
    const int before = TFormPrintPreview::PrintCount();
    EXPECT_TRUE(testsupport::clickOn(form.BtnPrint));
    EXPECT_EQ(Printer().Title, BrandingRecord().ProductName + " print #" + QString::number(before + 1));
    EXPECT_TRUE(testsupport::clickOn(form.BtnPrint));
    EXPECT_EQ(Printer().Title, BrandingRecord().ProductName + " print #" + QString::number(before + 2));
    Printer().FailNextEndDoc = true;
    // The failure leaves the handler as an exception, which the program's application object
    // reports; the test's plain application cannot carry it out of a click, so the handler is
    // called here.
    try {
        form.PrintButtonClick();
        ADD_FAILURE() << "the failed job was not reported";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "PrintButton Failed: PrintToCurPrinter failed: Error with BeginEnd Doc: "
                               "CvPrint.EndDoc: The printer did not accept the document");
    }
    EXPECT_EQ(PrintingMsg(), nullptr);
    EXPECT_FALSE(Printer().Printing());
}

TEST_F(FormPrintPreviewTest, PicturesLandInTheirInchRectanglesOnThePrintedPage) {
    // The wide picture turns the page to landscape (11 x 8.5 inches); "One 3.5x5" keeps its
    // 5 x 3.5 element, centred at (3, 2.5) inches.
    TFormPrintPreview& form = Open({Wide});
    form.show();
    SelectLayout("One 3.5x5");
    struct Case {
        bool crop;
        std::vector<QPoint> blue, white;
    };
    const std::vector<Case> cases = {
        {true, {{220, 184}, {572, 428}, {400, 250}}, {{210, 300}, {582, 300}, {400, 174}, {400, 438}}},
        // Fitted: 5 x 1.25 inches, moved down to 3.625 inches.
        {false, {{220, 300}, {572, 300}}, {{400, 250}, {400, 356}, {210, 300}}},
    };
    for (const Case& c : cases) {
        if (form.BtnCrop->isChecked() != c.crop) {
            EXPECT_TRUE(testsupport::clickOn(form.BtnCrop));
        }
        ASSERT_EQ(form.BtnCrop->isChecked(), c.crop);
        ASSERT_TRUE(testsupport::clickOn(form.BtnPrint));
        const QImage page = PrintedPage();
        ASSERT_EQ(page.size(), QSize(792, 612));
        for (const QPoint& p : c.blue) {
            EXPECT_TRUE(Blue(page, p.x(), p.y())) << c.crop << " " << p.x() << "," << p.y();
        }
        for (const QPoint& p : c.white) {
            EXPECT_TRUE(White(page, p.x(), p.y())) << c.crop << " " << p.x() << "," << p.y();
        }
    }
    QProcess info;
    info.start("pdfinfo", {Pdf});
    info.waitForFinished();
    const QString text = QString::fromUtf8(info.readAll());
    EXPECT_TRUE(text.contains(QRegularExpression("Pages:\\s+1\n"))) << text.toStdString();
}

// Under Xvfb with AMBRELIS_PRINT_SCREENSHOTS naming a folder: the preview in portrait and in
// landscape with crop, and the printing message.
TEST_F(FormPrintPreviewTest, Screenshots) {
    const QString folder = qEnvironmentVariable("AMBRELIS_PRINT_SCREENSHOTS");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "AMBRELIS_PRINT_SCREENSHOTS names no folder";
    }
    const auto save = [&](QWidget& widget, const QString& name) {
        widget.show();
        widget.raise();
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
        EXPECT_TRUE(widget.grab().save(folder + "/" + name, "PNG")) << name.toStdString();
    };
    // Pictures with gradients and rings, so the crop shows.
    const auto picture = [&](const QString& name, int width, int height, QColor from, QColor to) {
        QImage image(width, height, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, width, height);
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        painter.fillRect(image.rect(), gradient);
        painter.setPen(QPen(Qt::white, width / 60));
        for (int r = width / 12; r < width; r += width / 12) {
            painter.drawEllipse(QPoint(width / 2, height / 2), r, r);
        }
        painter.end();
        image.save(Dir.filePath(name), "JPEG", 90);
        return Dir.filePath(name);
    };
    const QString tall = picture("tall.jpg", 1200, 1800, QColor(30, 120, 60), QColor(240, 220, 90));
    const QString wide = picture("wide2.jpg", 3000, 1200, QColor(20, 60, 160), QColor(230, 120, 40));
    const QString square = picture("square2.jpg", 1000, 1000, QColor(150, 30, 90), QColor(90, 200, 230));
    Open({tall, square, wide});
    SelectLayout("Four 3.5x5");
    save(*Form, "print-preview-portrait.png");
    Open({wide, tall});
    SelectLayout("Two 4x6");
    save(*Form, "print-preview-landscape-crop.png");
    ShowPrintingMsg();
    save(*PrintingMsg(), "print-printing-message.png");
    HidePrintingMsg();
}

} // namespace
