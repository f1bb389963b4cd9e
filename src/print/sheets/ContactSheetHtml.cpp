/*
 * Builds the HTML of the contact sheet as plain strings. For the preview, GetSkeletonPage gives a
 * page with an empty table, and the cells from GetThumbHtml are put into it afterwards. For
 * printing, GetPrintPage takes cells built in the same way and lays them out in one block per
 * paper page. The element ids and class names are shared between the style sheet, both pages and
 * the scripts that fill and measure the table, so they must change together.
 */
#include "print/sheets/ContactSheetHtml.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/pict/Pict.h"

#include <QRegularExpression>

namespace {

const QString kBreak = QStringLiteral("\r\n");

QString PageEnd() {
    return QStringLiteral("</body>") + kBreak + QStringLiteral("</html>");
}

QString FileNameOnly(const QString& fileName) {
    // Accepts both kinds of separator. Without one the index is -1, and mid(0) returns the whole
    // name.
    const int slash = std::max(fileName.lastIndexOf('/'), fileName.lastIndexOf('\\'));
    return fileName.mid(slash + 1);
}

QString InfoDiv(const QString& text) {
    // Inserts the text as it stands, so callers pass text that is already escaped or made of
    // numbers.
    return QStringLiteral("<div class=info>") + text + QStringLiteral("</div>");
}

// The picture date by its accuracy, else the file's date marked "(F)"; a full date with a time
// of day also shows the time.
QString DateText(const TPict& pict) {
    // A picture date of 0 means that none is set. The file date then counts as fully accurate,
    // accuracy 0.
    const bool ownDate = pict.Data.pict_date != 0;
    const TDateTime date = ownDate ? pict.Data.pict_date : pict.GetLocalFileDate();
    const int accuracy = ownDate ? pict.Data.date_accuracy : 0;
    QString text = PartialDateToStr(accuracy, false, date);
    if (!ownDate) {
        text += QStringLiteral("(F)");
    }
    // A time of exactly 0 is taken as "no time known", so a picture taken at midnight shows only
    // its date.
    if (accuracy == 0 && TimeOf(date) != 0) {
        text += QStringLiteral("  ") + TimeToStr(date);
    }
    return text;
}

} // namespace

const QString kContactSheetTitle = QStringLiteral("Ambrelis Pro Contact Sheet");

QString TThumbAddress::For(const QString& pictId) const {
    // The time only makes the address unique; "." keeps it one token in any locale.
    return QStringLiteral("http://127.0.0.1:%1/picture?dt=%2&amp;pictid=%3&amp;tk=%4")
        .arg(Port)
        .arg(QString::number(NowLocal(), 'f', 10), pictId, Token);
}

QString SheetText(const QString& value) {
    // "<br>" is replaced before escaping, which would turn it into "&lt;br&gt;" and hide it from
    // the search. CR LF comes first among the alternatives so that the pair gives one blank, not
    // two: "a<BR>b" CR LF "c" becomes "a b c".
    static const QRegularExpression br(QStringLiteral("<br>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QString text = value;
    text.replace(br, QStringLiteral(" "));
    text.replace(lineBreak, QStringLiteral(" "));
    // toHtmlEscaped leaves the apostrophe alone, so it is replaced separately, after the
    // ampersands have been escaped.
    return text.toHtmlEscaped().replace('\'', QStringLiteral("&#39;"));
}

QString GetStyleSheet() {
    static const char* const pieces[] = {"body, table td {",
                                         " font-family: Verdana;",
                                         " font-size: 12px;",
                                         "}",
                                         ".thumb {",
                                         " text-align: center;",
                                         "}",
                                         ".info {",
                                         " width: 150px;",
                                         " text-overflow: ellipsis;",
                                         " white-space: nowrap;",
                                         " overflow: hidden;",
                                         "}"};
    QString text = kBreak;
    for (const char* piece : pieces) {
        text += QString::fromLatin1(piece) + kBreak;
    }
    return text;
}

QString GetMarginsDiv(int vertMargin, int horzMargin, int vertRatio, int horzRatio) {
    // Both divisions are whole-number: a margin of 150 printer pixels with a ratio of 6 gives 25
    // screen pixels. A ratio of 0 or less gives no margin instead of a division by zero.
    const int v = vertRatio > 0 ? vertMargin / vertRatio : 0;
    const int h = horzRatio > 0 ? horzMargin / horzRatio : 0;
    // Returns the opening tag alone, so what the caller appends lies inside the margins.
    return QStringLiteral("<div id=contactsheet style=\"margin-top: %1px; margin-bottom: %1px; "
                          "margin-left: %2px; margin-right: %2px\">")
        .arg(v)
        .arg(h);
}

QString GetSkeletonPage(const QString& marginsDiv, bool withPictures) {
    QString page = QStringLiteral("<html><style>") + GetStyleSheet() +
                   QStringLiteral("</style><body id=pictures>") + marginsDiv +
                   QStringLiteral("<div id=thumbs>");
    // The table starts without rows; scripts find it by its id and add them. With no pictures
    // there is no table to find.
    if (withPictures) {
        page += QStringLiteral("<table id=thumbtable border=0></table>");
    }
    return page + QStringLiteral("</div>") + PageEnd();
}

QString GetThumbHtml(const TPict& pict, const TSheetOptions& options, const TThumbAddress& address) {
    QString html =
        QStringLiteral("<img src=\"") + address.For(pict.GetIdStr()) + QStringLiteral("\" border=1>");
    const QString fileName = FileNameOnly(pict.FileName());
    if (options.Caption) {
        // A picture without a caption shows its file name here, even when the file name line is
        // also switched on.
        html += QStringLiteral("<br>") + InfoDiv(SheetText(pict.caption.isEmpty() ? fileName : pict.caption));
    }
    if (options.Date) {
        html += InfoDiv(DateText(pict).toHtmlEscaped());
    }
    if (options.FileName) {
        html += InfoDiv(SheetText(fileName));
    }
    if (options.FileSize) {
        html += InfoDiv(FormattedSizeInt(true, pict.Data.filesize));
    }
    if (options.Dimensions) {
        html += InfoDiv(QStringLiteral("%1x%2").arg(pict.Data.width).arg(pict.Data.height));
    }
    // The order of this array is the order of the lines. A wanted but empty text still gets its
    // line.
    const std::pair<bool, QString> texts[] = {{options.Comments, pict.comment},
                                              {options.Keywords, pict.FKeywordList.join(',')},
                                              {options.Author, pict.author},
                                              {options.Copyright, pict.copyright}};
    for (const auto& [wanted, text] : texts) {
        if (wanted) {
            html += InfoDiv(SheetText(text));
        }
    }
    return html;
}

int PrintPageCount(int cells, int columns, int rowsPerPage) {
    // Without a usable layout, everything counts as one page, or none when there are no cells.
    if (cells <= 0 || columns <= 0 || rowsPerPage <= 0) {
        return cells > 0 ? 1 : 0;
    }
    // Both divisions round up: 25 cells in 4 columns are 7 rows, and at 3 rows per page that makes
    // 3 pages.
    const int rows = (cells + columns - 1) / columns;
    return (rows + rowsPerPage - 1) / rowsPerPage;
}

QString GetPrintPage(const std::vector<QString>& cells, const TPrintPageLayout& layout) {
    // Chromium prints no header or footer of its own here: each page block writes its own, in
    // the paper's margins, and ends exactly at the paper's height. The block's padding keeps the
    // sheet's top margin from adjoining the page break, where the browser would drop it.
    const QString pageCss =
        QStringLiteral(
            "@page { margin: 0; }%1"
            "body { margin: 0; }%1"
            ".sheetpage { position: relative; overflow: hidden; padding-top: 1px; width: %2px; height: %3px; "
            "}%1"
            ".sheetpage + .sheetpage { break-before: page; }%1"
            ".pagehead, .pagefoot { position: absolute; left: 12px; right: 12px; font-size: 10px; }%1"
            ".pagehead { top: 4px; }%1"
            ".pagefoot { bottom: 4px; text-align: right; }%1"
            ".pageno { float: right; }%1")
            .arg(kBreak)
            .arg(layout.PaperWidthPx)
            .arg(layout.PaperHeightPx - 3);
    // For a paper 1056 pixels high the block styled above is 1053 pixels plus 1 of padding, 1054
    // in all, so it does not run over onto another sheet.
    QString page = QStringLiteral("<html><title>") + kContactSheetTitle + QStringLiteral("</title><style>") +
                   GetStyleSheet() + pageCss + QStringLiteral("</style><body id=pictures>");
    const int columns = std::max(layout.Columns, 1);
    // Without a row count all cells go on one page; the large row number below makes
    // PrintPageCount agree with that.
    const int perPage = layout.RowsPerPage > 0 ? layout.RowsPerPage * columns : int(cells.size());
    const int pages =
        PrintPageCount(int(cells.size()), columns, layout.RowsPerPage > 0 ? layout.RowsPerPage : 1 << 20);
    // At least one block is written, so an empty sheet still has its head and foot.
    for (int p = 0; p < std::max(pages, 1); ++p) {
        page += QStringLiteral("<div class=sheetpage><div class=pagehead>") + kContactSheetTitle +
                QStringLiteral("<span class=pageno>Page %1 of %2</span></div>")
                    .arg(p + 1)
                    .arg(std::max(pages, 1)) +
                layout.MarginsDiv + QStringLiteral("<div id=thumbs>");
        // With 12 cells per page the third page starts at cell 24; of 25 cells it holds just one.
        const int first = p * perPage;
        const int last = std::min(first + perPage, int(cells.size()));
        if (first < last) {
            page += QStringLiteral("<table id=thumbtable>");
            for (int i = first; i < last; ++i) {
                // Opens a row at every multiple of the column count and closes the one before. The
                // last row is closed after the loop and may be shorter.
                if ((i - first) % columns == 0) {
                    page += (i > first ? QStringLiteral("</tr>") : QString()) + QStringLiteral("<tr>");
                }
                page += QStringLiteral("<td class=thumb>") + cells[std::size_t(i)] + QStringLiteral("</td>");
            }
            page += QStringLiteral("</tr></table>");
        }
        // The first two closing tags end the thumbs block and the margins block, so MarginsDiv
        // must open exactly one element. The foot then lies directly in the page block, whose
        // bottom edge positions it.
        page += QStringLiteral("</div></div><div class=pagefoot>") + layout.Date.toHtmlEscaped() +
                QStringLiteral("</div></div>");
    }
    return page + PageEnd();
}
