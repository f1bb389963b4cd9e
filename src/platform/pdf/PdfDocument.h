#pragma once
// TPdfDocument: a PDF file opened for direct access, as the picture model asks of it: open
// without a password, find a page, measure it in points, render it into an image, and read
// the page count and the document information. One object per document and thread.
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>

class TPdfDocument {
public:
    TPdfDocument();
    ~TPdfDocument();
    TPdfDocument(const TPdfDocument&) = delete;
    TPdfDocument& operator=(const TPdfDocument&) = delete;

    // False for a file that is no readable PDF or needs a password.
    bool Open(const QString& fileName);
    void Close();
    bool IsOpen() const;
    int PageCount() const;
    // Selects a page by its number (from 1); false when the document has no such page.
    bool FindPage(int number);
    // Size of the selected page in points (1/72 inch), as the page is shown; -1 without one.
    double PageWidth() const;
    double PageHeight() const;
    // The selected page at a resolution in dots per inch; a null image when it cannot be made.
    // Pages that would need more than MaxRenderPixels are rendered at a lower resolution.
    QImage RenderPage(double dpi) const;
    // The same, encoded as a bitmap file for an image object to load.
    QByteArray RenderPageToStream(double dpi) const;
    // Document information ("Title", "Author", "Subject", "Keywords", "Creator", "Producer",
    // "CreationDate", "ModDate"); empty when absent.
    QStringList InfoKeys() const;
    QString Info(const QString& key) const;
    // The file's PDF version ("1.4"); empty without a document.
    QString Version() const;
    // A date entry of the document information ("CreationDate", "ModDate") as UTC; invalid when absent.
    QDateTime InfoDate(const QString& key) const;

    static constexpr qint64 MaxRenderPixels = 64 * 1024 * 1024;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
