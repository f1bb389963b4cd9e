/*
 * Builds a small dialog that states the rules for a CSV picture file and shows a sample under
 * them. The constructor lays out the rule labels, a read-only text box and a Close button, and the
 * box takes its text from a free function that needs no dialog. ShowImportDataFormat keeps the
 * form on the stack, so it is gone once the modal loop ends.
 */
#include "devices/import/ImportDataFormat.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The rows cover an ID in braces and empty IDs, quoted fields that hold commas, empty fields and a
// nested album path. The last row reads Trips\2003\September once the source escapes are resolved:
// album Trips, rest 2003\September.
QString ImportDataSampleText() {
    return QStringLiteral(
        "\"Picture ID\",\"Filename\",\"Caption\",\"Picture Date\",\"Keywords\",\"Published\",\"Rating\","
        "\"Albums\"\n"
        "\"{6F9619FF-8B86-D011-B42D-00C04FC964FF}\",\"/home/me/Pictures/beach.jpg\",\"At the beach\","
        "\"7/19/2003 4:21:00 PM\",\"Beach,Summer\",\"Public\",\"4\",\"Album1,Album2\"\n"
        "\"\",\"/home/me/Pictures/dog.jpg\",\"Our dog\",\"8/2/2003 9:05:00 AM\",\"Dog\",\"Private\",\"3\","
        "\"Album1\"\n"
        "\"\",\"/home/me/Pictures/cake.jpg\",\"\",\"\",\"\",\"\",\"\",\"\"\n"
        "\"\",\"/home/me/Pictures/party.jpg\",\"Birthday party\",\"\",\"Party,Family\",\"Not\",\"5\","
        "\"Album2\"\n"
        "\"\",\"/home/me/Pictures/hike.jpg\",\"Hiking\",\"9/14/2003 11:30:00 AM\",\"Mountains\",\"Public\","
        "\"2\",\"Trips\\2003\\September\"\n");
}

TFormImportDataFormat::TFormImportDataFormat(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormImportDataFormat"));
    setWindowTitle(QStringLiteral("Import data format"));
    auto* layout = new QVBoxLayout(this);
    const auto line = [&](const QString& text) {
        auto* label = new QLabel(text, this);
        label->setWordWrap(true);
        layout->addWidget(label);
    };
    line(QStringLiteral("In order to import data from a data file, the file must follow these rules:"));
    line(QStringLiteral("1. A single column heading row must be present"));
    line(QStringLiteral("2. The column headings must match the ones shown below (Not all are required)"));
    line(QStringLiteral("3. Either the Filename or Picture ID column must be supplied"));
    line(QStringLiteral("4. All rows must be standard CSV format (commas between values with double quotes "
                        "around values)"));
    MemoSample = new QPlainTextEdit(this);
    MemoSample->setObjectName(QStringLiteral("MemoSample"));
    MemoSample->setReadOnly(true);
    // Unwrapped lines keep each CSV record on one row of the box, so the columns can be compared.
    MemoSample->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoSample->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    MemoSample->setPlainText(ImportDataSampleText());
    // The stretch of 1 gives the sample the height that the labels and buttons leave over.
    layout->addWidget(MemoSample, 1);
    auto* buttons = new QHBoxLayout;
    BtnClose = new QPushButton(QStringLiteral("Close"), this);
    BtnClose->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(BtnClose);
    layout->addLayout(buttons);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
    resize(640, 360);
}

void ShowImportDataFormat(QWidget* parent) {
    TFormImportDataFormat form(parent);
    form.exec();
}
