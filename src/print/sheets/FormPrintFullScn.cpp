/*
 * Lays out the pictures of an index as a contact sheet in a browser view and prints it through a
 * second, hidden view. Page 1 is built cell by cell and row by row, waiting for the thumbnails and
 * measuring after each step; the columns and rows found that way serve the later pages and the
 * print page. Thumbnails reach the pages through a local server that calls back into the form.
 * Waiting is done by processing events, so clicks and closing can happen in the middle of a build;
 * FBuilding and FCancel guard against that. The printer's measures must be read before a preview
 * is built.
 */
#include "print/sheets/FormPrintFullScn.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "dialogs/DialogServices.h"
#include "platform/webview/WebView.h"
#include "print/printer/CvPrinters.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

void ShowError(const QString& text) {
    DialogPrompter().ShowMessage(QStringLiteral("Error"), text, true, false);
}

// A JavaScript string literal of the text.
QString JsString(const QString& text) {
    // JSON needs an array or object at the top, so the text is wrapped in an array and the two
    // brackets are cut off. The text a"b becomes ["a\"b"] and then "a\"b", quotes included.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

const QString kTable = QStringLiteral("document.getElementById('thumbtable')");
// An image that failed to load also counts as complete, and a page without images passes at once,
// so waiting for this does not hang on a broken picture.
const QString kImagesComplete =
    QStringLiteral("Array.prototype.every.call(document.images, function (i) { return i.complete; })");

QToolButton* AddToolButton(QToolBar* bar, const QString& caption, bool checkable = false) {
    auto* button = new QToolButton(bar);
    button->setText(caption);
    button->setCheckable(checkable);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(button);
    return button;
}

} // namespace

TFormPrintFullScn::TFormPrintFullScn(std::unique_ptr<TCvIndexFile> index, TContactSheetHost host,
                                     QWidget* parent)
    : QDialog(parent), FIndex(std::move(index)), FHost(std::move(host)) {
    setObjectName("FormPrintFullScn");
    // Comes before the server callbacks, because Log writes to the view created here. It throws
    // when no preview can be created.
    BuildWindow();
    FServer.ReadThumbnail = [this](const QString& pictId) { return ReadThumbnail(pictId); };
    FServer.OnLog = [this](const QString& line) { Log(line); };
}

TFormPrintFullScn::~TFormPrintFullScn() {
    // The flag ends waits, and the server is stopped before the members go, since its callbacks
    // use this form and its index.
    FCancel = true;
    FServer.Stop();
}

void TFormPrintFullScn::BuildWindow() {
    // A dialog, so the window manager keeps it above the main window it belongs to.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QToolBar(this);
    BtnPortrait = AddToolButton(bar, QStringLiteral("Portrait"), true);
    BtnLandscape = AddToolButton(bar, QStringLiteral("Landscape"), true);
    // The two buttons are in no button group and a click toggles just the one clicked, so
    // SetPortrait and PrinterSetupClick set both states themselves.
    BtnPortrait->setChecked(true);
    bar->addSeparator();
    BtnPrint = AddToolButton(bar, QStringLiteral("Print"));
    BtnSetup = AddToolButton(bar, QStringLiteral("Setup"));
    BtnHelp = AddToolButton(bar, QStringLiteral("Help"));
    LblPrinter = new QLabel(QStringLiteral("  Current Printer: "), bar);
    bar->addWidget(LblPrinter);
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer); // keeps the close item at the right end
    BtnCloseItem = AddToolButton(bar, QStringLiteral("Close"));
    layout->addWidget(bar);

    auto* body = new QHBoxLayout;
    auto* side = new QVBoxLayout;
    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* optionsLayout = new QVBoxLayout(options);
    const std::pair<QCheckBox**, const char*> boxes[] = {{&CbCaption, "Print Caption (Filename if blank)"},
                                                         {&CbDate, "Print Date"},
                                                         {&CbFileName, "Print Filename"},
                                                         {&CbFileSize, "Print Filesize"},
                                                         {&CbDimensions, "Print Dimensions"},
                                                         {&CbComments, "Print Comments"},
                                                         {&CbKeywords, "Print Keywords"},
                                                         {&CbAuthor, "Print Author"},
                                                         {&CbCopyright, "Print Copyright"}};
    // Each entry holds the address of a member pointer, which the loop fills. The clicked signal
    // is used because it fires for the user's action but not for setChecked, so setting a box from
    // code does not rebuild the sheet.
    for (const auto& [box, caption] : boxes) {
        *box = new QCheckBox(QString::fromLatin1(caption), options);
        optionsLayout->addWidget(*box);
        connect(*box, &QCheckBox::clicked, this, [this] { OptionClicked(); });
    }
    side->addWidget(options);
    LblPagesCaption = new QLabel(QStringLiteral("Pages"), this);
    // QLabel has no click signal; eventFilter catches the mouse release and opens the log.
    LblPagesCaption->installEventFilter(this);
    side->addWidget(LblPagesCaption);
    LblPages = new QLabel(this);
    side->addWidget(LblPages);
    auto* paging = new QHBoxLayout;
    BtnPrev = new QPushButton(QStringLiteral("< Prev"), this);
    BtnNext = new QPushButton(QStringLiteral("Next >"), this);
    paging->addWidget(BtnPrev);
    paging->addWidget(BtnNext);
    side->addLayout(paging);
    BtnClose = new QPushButton(QStringLiteral("Close"), this);
    side->addWidget(BtnClose);
    LogView = new QPlainTextEdit(this);
    LogView->setReadOnly(true);
    LogView->hide();
    side->addWidget(LogView, 1);
    side->addStretch();
    body->addLayout(side);

    TWebViewSettings settings;
    settings.JavascriptCanOpenWindows = false;
    settings.LocalContentCanAccessRemoteUrls = false;
    QString error;
    Preview = CreateWebView(this, settings, &error);
    if (!Preview) {
        throw ECvException(QStringLiteral("The contact sheet cannot be shown: ") + error);
    }
    body->addWidget(Preview->Widget(), 1);
    layout->addLayout(body, 1);
    // The print page is never shown: it is laid out for the paper when printed.
    PrintView = CreateWebView(this, settings, &error);
    PrintView->Widget()->hide();
    // A picture the engine refused to fetch is reported only on the page's console.
    for (TWebView* view : {Preview, PrintView}) {
        view->OnConsoleMessage = [this](const QString& message) { Log(QStringLiteral("Page: ") + message); };
    }

    // Runs once, a moment after showing, so that the dialog appears before the slow build starts.
    // Exceptions are caught inside because they must not pass through Qt's event loop.
    LoadTimer = new QTimer(this);
    LoadTimer->setSingleShot(true);
    connect(LoadTimer, &QTimer::timeout, this, [this] {
        try {
            UpdatePrinterInfo();
            DisplayPreview();
        } catch (const std::exception& e) {
            AddToLog(ExceptionMessage(e));
            ShowError(ExceptionMessage(e));
        }
    });
    // Wraps a member routine so that whatever it throws is logged and shown instead of leaving the
    // slot. The routines themselves may therefore throw freely.
    const auto guarded = [this](void (TFormPrintFullScn::*routine)()) {
        return [this, routine] {
            try {
                (this->*routine)();
            } catch (const std::exception& e) {
                AddToLog(ExceptionMessage(e));
                ShowError(ExceptionMessage(e));
            }
        };
    };
    connect(BtnPortrait, &QToolButton::clicked, this, guarded(&TFormPrintFullScn::ChoosePortrait));
    connect(BtnLandscape, &QToolButton::clicked, this, guarded(&TFormPrintFullScn::ChooseLandscape));
    connect(BtnPrint, &QToolButton::clicked, this, guarded(&TFormPrintFullScn::PrintBtnClick));
    connect(BtnSetup, &QToolButton::clicked, this, guarded(&TFormPrintFullScn::PrinterSetupClick));
    connect(BtnNext, &QPushButton::clicked, this, guarded(&TFormPrintFullScn::NextPage));
    connect(BtnPrev, &QPushButton::clicked, this, guarded(&TFormPrintFullScn::PrevPage));
    connect(BtnClose, &QPushButton::clicked, this, [this] { CloseSheet(); });
    connect(BtnCloseItem, &QToolButton::clicked, this, [this] { CloseSheet(); });
    SetupHelpButton(BtnHelp, QStringLiteral("help-153"));
    // Stay off until DisplayPreview has measured the sheet and UpdatePaging decides which of them
    // apply.
    BtnPrint->setEnabled(false);
    BtnPrev->setEnabled(false);
    BtnNext->setEnabled(false);
}

bool TFormPrintFullScn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LblPagesCaption && event->type() == QEvent::MouseButtonRelease) {
        LogView->setVisible(true);
    }
    // The event is passed on in either case; opening the log does not consume the click.
    return QDialog::eventFilter(watched, event);
}

void TFormPrintFullScn::Log(const QString& line) {
    // Lines that arrive while the log is hidden are dropped, so the log starts at the moment it is
    // opened.
    if (LogView->isVisible()) {
        LogView->appendPlainText(line);
    }
}

void TFormPrintFullScn::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Keys go to the sheet at once, with or without a window manager to hand them over.
    raise();
    activateWindow();
    // A show event can come more than once. A running server means the sheet is already set up,
    // and a failed start is not tried or reported again.
    if (FServer.Running() || FServerFailed) {
        return;
    }
    FCancel = false;
    if (!FServer.Start()) {
        FServerFailed = true;
        AddToLog("Contact sheet server: " + FServer.StartError());
        ShowError(QStringLiteral("Unable to start the contact sheet's picture server: ") +
                  FServer.StartError());
    }
    // Back to page 1 with nothing measured, which makes the first build measure the layout.
    FCurPage = 1;
    FRowIndex = 0;
    FColumns = 0;
    try {
        // A printer error here is only logged; the timer reads the printer again before it builds
        // the preview.
        SetPortrait(true);
        UpdatePrinterInfo();
    } catch (const std::exception& e) {
        AddToLog(ExceptionMessage(e));
    }
    LoadTimer->start(LoadDelayMs);
}

void TFormPrintFullScn::CloseSheet() {
    // Set before closing, so that a build or print waiting further down the call stack gives up.
    FCancel = true;
    close();
}

void TFormPrintFullScn::reject() {
    // QDialog sends the Escape key here, so this path sets the flag as well.
    FCancel = true;
    QDialog::reject();
}

void TFormPrintFullScn::closeEvent(QCloseEvent* event) {
    FCancel = true;
    // A build still waiting to start must not run for a closed sheet.
    LoadTimer->stop();
    FServer.Stop();
    QDialog::closeEvent(event);
}

std::optional<QImage> TFormPrintFullScn::ReadThumbnail(const QString& pictId) {
    // Called by the server with the id taken from a picture address. No value is returned for a
    // null id or one that is not in the list.
    const TGUID id = ParseGuid(pictId);
    TPict* pict = IsNullGuid(id) ? nullptr : FIndex->GetPictList().LocatePicById(id);
    if (!pict) {
        return std::nullopt;
    }
    // Thumbnails are read from the database when first asked for. Without a database the picture
    // hands over what it already has.
    if (!pict->HasThumbnailLoaded() && FHost.ThumbnailDb) {
        if (TCvDB* db = FHost.ThumbnailDb()) {
            pict->LoadThumbnailFromDb(*db);
        }
    }
    QImage image;
    pict->CopyThumbnailToBitmap(image);
    return image;
}

// Checks the condition about every 5 milliseconds and runs a nested event loop in between, so that
// the views, the server and the buttons keep working. False means the time ran out. True means
// done or cancelled, so callers for whom the difference matters must test FCancel.
bool TFormPrintFullScn::WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (FCancel) {
            return true;
        }
        if (clock.elapsed() >= timeoutMs) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

QVariant TFormPrintFullScn::RunScript(TWebView& view, const QString& script) {
    // Shared with the callback, because the answer may still arrive after a timeout, when this
    // call and its locals are gone.
    auto state = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    view.RunScript(script, [state](const QVariant& result) {
        state->first = true;
        state->second = result;
    });
    if (!WaitUntil([&] { return state->first; }, WaitTimeoutMs)) {
        throw ECvException(QStringLiteral("The page did not answer in time"));
    }
    // After a cancel this is an invalid QVariant, which reads as 0, false or an empty list; loops
    // that use the result also test FCancel.
    return state->second;
}

QVariant TFormPrintFullScn::RunInPreview(const QString& script) {
    return RunScript(*Preview, script);
}

void TFormPrintFullScn::LoadPage(TWebView& view, const QString& html) {
    bool loaded = false;
    // The argument is ignored: a page that finished with an error also ends the wait.
    view.OnLoadFinished = [&loaded](bool) { loaded = true; };
    // The base address is the picture server's own, so the page and its thumbnails share one
    // origin.
    view.SetHtml(html, QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(FServer.Port())));
    const bool inTime = WaitUntil([&] { return loaded; }, WaitTimeoutMs);
    // The callback refers to a local variable and must be gone before this function returns.
    view.OnLoadFinished = nullptr;
    if (!inTime) {
        throw ECvException(QStringLiteral("The page did not load in time"));
    }
}

void TFormPrintFullScn::ShowServerError() {
    const QString text = FServer.ErrorText();
    if (text.isEmpty()) {
        return;
    }
    // Shown once: later waits should not end at once because of an old failure.
    FServer.SetErrorText(QString());
    ShowError(text);
}

void TFormPrintFullScn::WaitForThumbnails(TWebView& view) {
    Log(QStringLiteral("Before wait loop"));
    QElapsedTimer clock;
    clock.start();
    // An error text ends the wait early, as does a server that never started: its pictures would
    // not come and the wait would last the full time.
    const auto serverDone = [&] {
        return FServerFailed || FServer.PendingCount() == 0 || !FServer.ErrorText().isEmpty();
    };
    bool inTime = WaitUntil(serverDone, ThumbnailTimeoutMs);
    // Served is not yet drawn: the cells are measured once every image has arrived.
    while (inTime && !FCancel && FServer.ErrorText().isEmpty() &&
           !RunScript(view, kImagesComplete).toBool()) {
        // The condition is never true, so this is a pause of 5 milliseconds that still processes
        // events.
        WaitUntil([] { return false; }, 5);
        // The clock has run since before the first wait, so serving and drawing share one time
        // limit.
        inTime = clock.elapsed() < ThumbnailTimeoutMs;
    }
    Log(QStringLiteral("After wait loop"));
    if (!inTime && !FCancel) {
        // The timeout takes the same way as the server's own errors, and ShowServerError shows and
        // clears either.
        FServer.SetErrorText(QStringLiteral("Error in get thumbnails (none arrived in time)"));
    }
    ShowServerError();
}

QString TFormPrintFullScn::MarginsDiv() {
    // Uses the margins and ratios last read by UpdatePrinterInfo, so that must run before a page
    // is built.
    return GetMarginsDiv(FVertMargin, FHorzMargin, FVertRatio, FHorzRatio);
}

QString TFormPrintFullScn::ThumbHtml(int index) {
    return GetThumbHtml(*FIndex->GetPictList().GetPict(index), Options(), {FServer.Port(), FServer.Token()});
}

int TFormPrintFullScn::SheetHeight() {
    // The script answers -1 when the element is missing, which is told apart from a height of 0.
    // offsetHeight does not include the element's own CSS margins.
    const QVariant height =
        RunScript(*Preview, QStringLiteral("(function () { var e = document.getElementById('contactsheet'); "
                                           "return e ? e.offsetHeight : -1; })()"));
    if (height.toInt() < 0) {
        throw ECvException(QStringLiteral("Cannot find html element contactsheet"));
    }
    return height.toInt();
}

TSheetOptions TFormPrintFullScn::Options() const {
    TSheetOptions options;
    options.Caption = CbCaption->isChecked();
    options.Date = CbDate->isChecked();
    options.FileName = CbFileName->isChecked();
    options.FileSize = CbFileSize->isChecked();
    options.Dimensions = CbDimensions->isChecked();
    options.Comments = CbComments->isChecked();
    options.Keywords = CbKeywords->isChecked();
    options.Author = CbAuthor->isChecked();
    options.Copyright = CbCopyright->isChecked();
    return options;
}

void TFormPrintFullScn::DisplayPreview() {
    CvGuard("DisplayPreview failed: ", [&] {
        // The waits below process events, so a click can call this again while a build is running;
        // the second call does nothing.
        if (FBuilding) {
            return;
        }
        FBuilding = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Runs on every way out, including the early return and exceptions, so neither the flag
        // nor the wait cursor is left behind.
        const auto done = qScopeGuard([this] {
            FBuilding = false;
            QApplication::restoreOverrideCursor();
        });
        BtnPrint->setEnabled(false);
        BtnNext->setEnabled(false);
        BtnPrev->setEnabled(false);
        // A build started by the user replaces the delayed first one, and requests still open from
        // the old page no longer count.
        LoadTimer->stop();
        FServer.ClearPending();
        FSheetHeight = 0;
        const int count = FIndex->GetPictList().Count();
        // With fewer pictures than when the page was chosen, its first row may lie past the end: 4
        // columns and row 6 start at picture 24, so with 20 pictures the sheet goes back to page
        // 1.
        if (FCurPage > 1 && FColumns * FRowIndex >= count) {
            FCurPage = 1;
        }
        if (FCurPage == 1) {
            // Page 1 always measures the layout afresh.
            FRowIndex = 0;
            FColumns = 0;
            FRowsPerPage = 0;
        }
        LoadPage(*Preview, GetSkeletonPage(MarginsDiv(), count > 0));
        if (FCancel) {
            return;
        }
        // Row 0 means that columns and rows are still to be found. Fixed before the loop, because
        // FRowIndex grows inside it.
        const bool measuring = FRowIndex == 0;
        FSheetHeight = SheetHeight();
        int added = 0;
        const auto picturesRemain = [&] {
            // While the columns are unknown the product is 0 and says nothing, so the first row is
            // allowed whenever there are pictures.
            return FColumns == 0 ? FRowIndex == 0 && count > 0 : FColumns * FRowIndex < count;
        };
        // The first page grows until its height reaches the paper's; later pages stop at the row
        // count found there or when the pictures run out.
        while (!FCancel && picturesRemain() &&
               (measuring ? FSheetHeight < FPageHeight : added < FRowsPerPage)) {
            AddImageRow();
            ++added;
            // Later pages need no measuring, so they do not wait for their thumbnails.
            if (!measuring) {
                ++FRowIndex;
                continue;
            }
            if (FColumns == 0) {
                // Not even one thumbnail fits the page's width: the sheet stays empty.
                RunScript(*Preview, kTable + QStringLiteral(".deleteRow(-1)"));
                break;
            }
            // The height is right only after the thumbnails are in, because text lines and
            // pictures both add to it.
            WaitForThumbnails(*Preview);
            FSheetHeight = SheetHeight();
            // The row that reaches the limit is taken out again and not counted. With a limit of
            // 1000 and rows of 180, the sixth row makes 1080, so 5 rows remain per page. If the
            // very first row is too high, the count stays 0 and printing stays disabled.
            if (FSheetHeight >= FPageHeight) {
                RunScript(*Preview, kTable + QStringLiteral(".deleteRow(-1)"));
                break;
            }
            // After the last counted row FRowIndex points to the row where the next page starts;
            // NextPage relies on this.
            ++FRowIndex;
            FRowsPerPage = FRowIndex;
        }
        FPreviewBuilt = true;
        UpdatePaging();
    });
}

void TFormPrintFullScn::AddImageRow() {
    CvGuard("AddImageRow failed: ", [&] {
        const int count = FIndex->GetPictList().Count();
        // The index of the row's first picture: with 4 columns, row 3 starts at picture 12.
        const int first = FColumns * FRowIndex;
        const bool measuring = FRowIndex == 0;
        const QVariant rows = RunScript(
            *Preview,
            QStringLiteral(
                "(function () { var t = %1; if (!t) return -1; t.insertRow(-1); return t.rows.length; })()")
                .arg(kTable));
        if (rows.toInt() < 0) {
            throw ECvException(QStringLiteral("GetElementById(thumbtable) failed "));
        }
        if (!measuring) {
            // The columns are known: the whole row in one step.
            QStringList cells;
            for (int i = first; i < count && cells.size() < FColumns; ++i) {
                // Registered before the cell exists, so that a following wait cannot find nothing
                // pending while the browser has yet to ask for the picture.
                FServer.AddPending(FIndex->GetPictList().GetPict(i)->GetIdStr());
                cells << JsString(ThumbHtml(i));
            }
            // One script call for the row saves a round trip to the page per cell. The last row
            // may hold fewer cells than there are columns.
            RunScript(*Preview, QStringLiteral("(function () { var t = %1; var r = t.rows[t.rows.length - 1];"
                                               " [%2].forEach(function (h) { var c = r.insertCell(-1);"
                                               " c.innerHTML = h; c.className = 'thumb'; }); })()")
                                    .arg(kTable, cells.join(',')));
            return;
        }
        CvGuard("Adding picts to row failed ", [&] {
            // The first row finds the number of columns by trying. With a page width of 700 and
            // cells of 170 the table measures 170, 340, 510, 680 and 850; the fifth cell is
            // removed and 4 columns remain. The removed picture then opens the next row.
            for (int i = first; i < count; ++i) {
                FServer.AddPending(FIndex->GetPictList().GetPict(i)->GetIdStr());
                RunScript(
                    *Preview,
                    QStringLiteral("(function () { var t = %1; var r = t.rows[t.rows.length - 1];"
                                   " var c = r.insertCell(-1); c.innerHTML = %2; c.className = 'thumb'; })()")
                        .arg(kTable, JsString(ThumbHtml(i))));
                // The table has its true width only once the thumbnail is in place.
                WaitForThumbnails(*Preview);
                const int width =
                    RunScript(*Preview,
                              QStringLiteral("(function () { var t = %1; return t ? t.offsetWidth : 0; })()")
                                  .arg(kTable))
                        .toInt();
                if (FPageWidth < width) {
                    RunScript(*Preview,
                              QStringLiteral(
                                  "(function () { var t = %1; t.rows[t.rows.length - 1].deleteCell(-1); })()")
                                  .arg(kTable));
                    break;
                }
                // Counts only cells that stayed. When the pictures run out first, the columns
                // equal their number.
                ++FColumns;
                if (FCancel) {
                    break;
                }
            }
        });
    });
}

void TFormPrintFullScn::UpdatePaging() {
    const int count = FIndex->GetPictList().Count();
    if (FColumns > 0 && FRowsPerPage > 0) {
        // Rounds up twice, as PrintPageCount does, so the preview and the printed sheet show the
        // same total: 50 pictures in 6 columns are 9 rows, and at 4 rows per page 3 pages.
        const int rows = (count + FColumns - 1) / FColumns;
        FTotalPages = std::max(1, (rows + FRowsPerPage - 1) / FRowsPerPage);
    } else {
        // Nothing fits (or nothing to print): one empty page.
        FTotalPages = 1;
    }
    LblPages->setText(QStringLiteral("Page %1 of %2").arg(FCurPage).arg(FTotalPages));
    BtnPrev->setEnabled(FCurPage > 1);
    BtnNext->setEnabled(FCurPage < FTotalPages);
    // Printing needs the measured columns and rows.
    BtnPrint->setEnabled(FColumns > 0 && FRowsPerPage > 0);
}

QList<QStringList> TFormPrintFullScn::PreviewRows() {
    // Reads the picture ids back from the image addresses, row by row. A cell without an image
    // gives an empty string, and a page without a table gives no rows.
    const QVariant rows = RunInPreview(
        QStringLiteral("(function () { var t = %1; if (!t) return []; return Array.prototype.map.call(t.rows,"
                       " function (r) { return Array.prototype.map.call(r.cells, function (c) {"
                       " var i = c.querySelector('img'); return i ? decodeURIComponent(new "
                       "URL(i.src).searchParams.get('pictid')) : ''; }); }); })()")
            .arg(kTable));
    QList<QStringList> result;
    for (const QVariant& row : rows.toList()) {
        result << row.toStringList();
    }
    return result;
}

void TFormPrintFullScn::NextPage() {
    if (FCurPage < FTotalPages) {
        // The row index needs no change: the last build left it just behind the rows it showed,
        // where the next page begins.
        ++FCurPage;
        DisplayPreview();
    }
}

void TFormPrintFullScn::PrevPage() {
    if (FCurPage > 1) {
        --FCurPage;
        // The index stands behind the current page, so the start is worked out anew: going back to
        // page 2 with 4 rows per page gives row 4. Page 1 gives 0 and is measured again.
        FRowIndex = (FCurPage - 1) * FRowsPerPage;
        DisplayPreview();
    }
}

void TFormPrintFullScn::OptionClicked() {
    // The chosen lines change the height of the cells, so columns and rows must be measured again
    // from page 1.
    FCurPage = 1;
    FRowIndex = 0;
    // The check boxes are connected without the guarded wrapper, so exceptions are caught here.
    try {
        DisplayPreview();
    } catch (const std::exception& e) {
        AddToLog(ExceptionMessage(e));
        ShowError(ExceptionMessage(e));
    }
}

bool TFormPrintFullScn::event(QEvent* event) {
    // The web view's first frame makes Qt build the window anew for its surface; the new window
    // is not the active one, so keys would go nowhere until the next click.
    if (event->type() == QEvent::WinIdChange && internalWinId() != 0 && isVisible()) {
        // Deferred until the event loop is back, after the change of window has been handled.
        QTimer::singleShot(0, this, [this] {
            raise();
            activateWindow();
        });
    }
    return QDialog::event(event);
}

bool TFormPrintFullScn::PrinterReady() {
    try {
        // The order matters: GetPrinterIndex selects the default printer when none is selected,
        // and only then is there a device for HasDeviceMode to judge.
        return !Printer().GetPrinters().isEmpty() && Printer().GetPrinterIndex() >= 0 &&
               Printer().HasDeviceMode();
    } catch (const std::exception&) {
        // No default printer among the queues: treated as offline.
        return false;
    }
}

void TFormPrintFullScn::UpdatePrinterInfo() {
    try {
        const bool ready = PrinterReady();
        const QString text = CvGuard("Error getting current printer information: ", [&] {
            return ready ? Printer().GetPaperSize() + " sized paper on " + Printer().PrinterName()
                         : Printer().PrinterName() + " OFFLINE";
        });
        setWindowTitle("Print Preview - " + text);
        LblPrinter->setText("  Current Printer: " + text);
        // An offline printer leaves the measures of the last usable one in place.
        if (!ready) {
            return;
        }
        // The limits to at least 1 keep the divisions here and below from dividing by zero.
        const int screenX = std::max(1, logicalDpiX());
        const int screenY = std::max(1, logicalDpiY());
        // Whole-number ratio of printer to screen pixels: 600 over 96 gives 6.
        FHorzRatio = std::max(1, Printer().GetHorzRes() / screenX);
        FVertRatio = std::max(1, Printer().GetVertRes() / screenY);
        FHorzMargin = Printer().GetHorzMargin();
        FVertMargin = Printer().GetVertMargin();
        const QSize page = Printer().GetPageSize();
        // Brings the printer's page to screen pixels. A printable area of 4800 x 6300 with margins
        // of 150 and a ratio of 6 gives 750 x 1000, the limits the preview measures against.
        FPageWidth = (page.width() - 2 * FHorzMargin) / FHorzRatio;
        FPageHeight = (page.height() - 2 * FVertMargin) / FVertRatio;
    } catch (const std::exception& e) {
        // The error is shown here and not passed on, so callers continue with the earlier
        // measures.
        AddToLog(ExceptionMessage(e));
        ShowError(QStringLiteral("Unable to open current printer (Check connection)."));
    }
}

void TFormPrintFullScn::SetPortrait(bool portrait) {
    CvGuard("Preview.SetPortrait Failed: ", [&] {
        // Without a usable printer only the buttons change, and GetPortrait then answers from
        // them.
        if (PrinterReady()) {
            Printer().SetOrientation(portrait);
        }
        BtnPortrait->setChecked(portrait);
        BtnLandscape->setChecked(!portrait);
    });
}

bool TFormPrintFullScn::GetPortrait() {
    return PrinterReady() ? Printer().IsPortrait() : BtnPortrait->isChecked();
}

void TFormPrintFullScn::ChooseOrientation(bool portrait) {
    // The orientation must be set first: the page measures are read from the device, and the
    // preview is built to those measures.
    SetPortrait(portrait);
    UpdatePrinterInfo();
    FCurPage = 1;
    DisplayPreview();
}

void TFormPrintFullScn::PrinterSetupClick() {
    CvGuard("PrinterSetup Failed: ", [&] {
        // Without a set-up routine, or when it answers false, the sheet stays as it is.
        if (!FHost.PrinterSetup || !FHost.PrinterSetup(this)) {
            return;
        }
        CvGuard("Error applying changes: ", [&] {
            // The dialog may have changed the orientation on the device, so the buttons follow the
            // printer here and not the other way round.
            const bool portrait = GetPortrait();
            BtnPortrait->setChecked(portrait);
            BtnLandscape->setChecked(!portrait);
            UpdatePrinterInfo();
        });
    });
}

void TFormPrintFullScn::PrintBtnClick() {
    if (!PrinterReady()) {
        ShowError(QStringLiteral(
            "Printer does not seem to be online or connected properly.  Please check all connections."));
        return;
    }
    // Asked before the wait cursor and the printing message appear. Cancelling leaves the sheet
    // open.
    if (!Printer().ChooseOutputFile(this)) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (FHost.ShowPrintingMsg) {
        FHost.ShowPrintingMsg();
    }
    // Used after success and failure alike: takes down the message and the cursor, then closes the
    // sheet.
    const auto cleanUp = [this] {
        if (FHost.HidePrintingMsg) {
            FHost.HidePrintingMsg();
        }
        QApplication::restoreOverrideCursor();
        CloseSheet();
    };
    try {
        PrintToCurPrinter();
    } catch (const std::exception& e) {
        // Cleans up before throwing, so the error appears without the printing message and the
        // wait cursor.
        cleanUp();
        throw ECvException::CreateFromException(e, "PrintButton Failed: " + ExceptionMessage(e));
    }
    cleanUp();
}

void TFormPrintFullScn::PrintToCurPrinter() {
    CvGuard("PrintToCurPrinter failed: ", [&] {
        const int count = FIndex->GetPictList().Count();
        // Without measured columns there is no layout to print. This returns silently, as there is
        // nothing to report.
        if (count == 0 || FColumns == 0) {
            return;
        }
        CvGuard("Error Printing Contact Sheet: ", [&] {
            QPrinter& device = *Printer().DeviceMode();
            const QPageLayout paper = device.pageLayout();
            const QSizeF inches = paper.fullRect(QPageLayout::Inch).size();
            std::vector<QString> cells;
            // Requests from the preview are dropped, so the wait below counts the print page's
            // pictures alone.
            FServer.ClearPending();
            CvGuard("Error in PrintFullScn.LoadHtml ", [&] {
                // The print page holds the whole list, not just the page on view, so every picture
                // is registered and gets a cell.
                for (int i = 0; i < count; ++i) {
                    FServer.AddPending(FIndex->GetPictList().GetPict(i)->GetIdStr());
                    cells.push_back(ThumbHtml(i));
                }
                // Columns and rows come from the preview, so the pages break at the same pictures.
                // CSS counts 96 pixels to the inch, which makes Letter 816 x 1056.
                TPrintPageLayout layout{
                    FColumns,     FRowsPerPage,         int(inches.width() * 96), int(inches.height() * 96),
                    MarginsDiv(), DateToStr(NowLocal())};
                LoadPage(*PrintView, GetPrintPage(cells, layout));
            });
            // Printing must wait for the images; a cell whose thumbnail has not arrived would
            // print without it.
            WaitForThumbnails(*PrintView);
            if (FCancel) {
                return;
            }
            Printer().Title = kContactSheetTitle;
            // The document name is set on the device directly, because the view does the printing
            // and BeginDoc is not called.
            device.setDocName(kContactSheetTitle);
            bool finished = false;
            bool success = false;
            // Refers to the two locals above, so the callback is removed once the wait is over.
            PrintView->OnPrintFinished = [&](bool ok) {
                finished = true;
                success = ok;
            };
            // The page margins are zero because the print page covers the whole paper and sets its
            // margins in its own style sheet.
            if (device.outputFormat() == QPrinter::PdfFormat && !device.outputFileName().isEmpty()) {
                // A PDF printer takes the browser's own PDF, whose text stays text.
                PrintView->PrintToPdf(device.outputFileName(),
                                      QPageLayout(paper.pageSize(), paper.orientation(), QMarginsF()));
            } else {
                PrintView->Print(&device);
            }
            // A print job gets three times the limit of a script call or a page load.
            const bool inTime = WaitUntil([&] { return finished; }, WaitTimeoutMs * 3);
            PrintView->OnPrintFinished = nullptr;
            if (!inTime || !success) {
                throw ECvException(QStringLiteral("The browser did not print the sheet"));
            }
        });
    });
}

void DisplayPrintFullScn(std::unique_ptr<TCvIndexFile> index, const TContactSheetHost& host,
                         const std::function<void()>& stopBackground,
                         const std::function<void()>& restartBackground, QWidget* parent) {
    CvGuard("DisplayPrintFullScn: ", [&] {
        // The form takes over the index. It is created before the background work stops, so if its
        // constructor throws, nothing has been stopped.
        TFormPrintFullScn form(std::move(index), host, parent);
        if (stopBackground) {
            stopBackground();
        }
        // Runs when the dialog ends, normally or by an exception. Being declared after the form,
        // it runs before the form is destroyed.
        const auto restart = qScopeGuard([&] {
            if (restartBackground) {
                restartBackground();
            }
        });
        // The whole work area, then maximised by state (not shown here: exec must show it to
        // make it modal). Without a window manager the state alone leaves the small size.
        const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            form.setGeometry(screen->availableGeometry());
        }
        form.setWindowState(Qt::WindowMaximized);
        // Returns when the sheet is closed, so the background work stays stopped for as long as
        // the sheet is open.
        form.exec();
    });
}
