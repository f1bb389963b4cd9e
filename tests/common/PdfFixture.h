/*
 * Draws a two-page A6 document through QPdfWriter and returns the path it was given, so a call can
 * stand wherever a file name is wanted. The fill colours are shared constants, so a test can
 * compare a rendered page with what was painted.
 */
#pragma once
// A small PDF made by a test: two pages, the first filled red with "Page 1", the second blue.
#include <QColor>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

namespace pdffixture {

inline const QColor FirstPageColour(200, 30, 30);
inline const QColor SecondPageColour(30, 30, 200);

inline QString WriteTwoPagePdf(const QString& fileName, const QString& title = QStringLiteral("Two pages")) {
    QPdfWriter writer(fileName);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Ambrelis tests"));
    writer.setPageSize(QPageSize(QPageSize::A6));
    // At 72 dots per inch one unit is one point, so the inset below leaves a 10-point unpainted
    // rim. The painter's viewport depends on this, so it is set first.
    writer.setResolution(72);
    QPainter painter(&writer);
    const QRect page = painter.viewport();
    painter.fillRect(page.adjusted(10, 10, -10, -10), FirstPageColour);
    painter.setFont(QFont(QStringLiteral("Sans"), 24));
    painter.drawText(page, Qt::AlignCenter, QStringLiteral("Page 1"));
    writer.newPage();
    painter.fillRect(page.adjusted(10, 10, -10, -10), SecondPageColour);
    painter.drawText(page, Qt::AlignCenter, QStringLiteral("Page 2"));
    // Ending the painter completes the PDF, so the file is whole before its path goes back.
    painter.end();
    return fileName;
}

} // namespace pdffixture
