// The XML document model at library scale: an index of 100,000 picture elements with a dozen
// attributes each, read and written by our model and by Qt's stream reader and writer (which
// build no tree, so they bound what a parser can do). Pairs end with a table of ratios.
#include "Library/Utils/objects/LibXML.h"

#include "common/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Sets the size of the index for both sides: one Pict element for each record that Pics() returns.
constexpr int Pictures = 100000;

struct Picture {
    QString id, file, caption, date, size, rating, albums;
};

// Built on the first call and kept until the program ends, so BuildTree and WriteReference put the
// same strings into their output.
const std::vector<Picture>& Pics() {
    static const std::vector<Picture> pics = [] {
        std::vector<Picture> v;
        for (int i = 0; i < Pictures; ++i) {
            // The number is padded to twelve digits: 7 becomes 000000000007, which gives every id
            // the same length.
            v.push_back({QStringLiteral("{6F9619FF-8B86-D011-B42D-%1}").arg(i, 12, 10, QLatin1Char('0')),
                         QStringLiteral("2008\\%1\\IMG_%2.jpg").arg(i % 12).arg(i),
                         QStringLiteral("Zoë & friends at the lake <%1>").arg(i),
                         QString::number(39448.5 + i), QString::number(1000000 + i), QString::number(i % 6),
                         QStringLiteral("{A1},{B2},{C%1}").arg(i % 50)});
        }
        return v;
    }();
    return pics;
}

// The caller owns the returned tree; both callers hold it in a unique_ptr. Elements and attributes
// are added in the order WriteReference writes them, so the two outputs can be compared.
TXML* BuildTree() {
    auto* xml = new TXML;
    xml->Root()->SetName(QStringLiteral("Pictures"));
    for (const Picture& p : Pics()) {
        TXMLNode* n = xml->Root()->AddChild(QStringLiteral("Pict"));
        n->AddAttribute(QStringLiteral("id"), p.id);
        n->AddAttribute(QStringLiteral("file"), p.file);
        n->AddAttribute(QStringLiteral("caption"), p.caption);
        n->AddAttribute(QStringLiteral("date"), p.date);
        n->AddAttribute(QStringLiteral("size"), p.size);
        n->AddAttribute(QStringLiteral("rating"), p.rating);
        n->AddAttribute(QStringLiteral("albums"), p.albums);
    }
    return xml;
}

// Both readers parse this one text, which our own model wrote. The tree is freed before the lambda
// returns and only the string stays.
const QString& IndexText() {
    static const QString text = [] {
        std::unique_ptr<TXML> xml(BuildTree());
        return xml->GetString();
    }();
    return text;
}

void ReadOurs(benchmark::State& state) {
    // Fetched ahead of the loop, so that building the index is not counted as reading.
    const QString& text = IndexText();
    for (auto _ : state) {
        // Declared inside the loop, so each round parses into a new document and its destruction
        // is timed as well.
        TXML xml;
        xml.SetString(text);
        benchmark::DoNotOptimize(xml.Root()->ChildCount());
    }
    // The size of the text as UTF-8 in millions of bytes, converted after the loop and therefore
    // untimed.
    state.counters["MB"] = text.toUtf8().size() / 1e6;
}
BENCHMARK(ReadOurs)->Name("Read_index_100k/ours")->Unit(benchmark::kMillisecond);

void ReadReference(benchmark::State& state) {
    const QString& text = IndexText();
    for (auto _ : state) {
        QXmlStreamReader reader(text);
        qsizetype n = 0;
        // Also ends on malformed input, because atEnd() turns true once the reader has met an
        // error.
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement) {
                for (const QXmlStreamAttribute& a : reader.attributes()) {
                    // Copies each value into a QString of its own, so that the cost of making the
                    // strings is counted along with the scan.
                    n += a.value().toString().size();
                }
            }
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(ReadReference)->Name("Read_index_100k/reference")->Unit(benchmark::kMillisecond);

void WriteOurs(benchmark::State& state) {
    for (auto _ : state) {
        // Building the tree, writing it and freeing it all fall within the measured time.
        std::unique_ptr<TXML> xml(BuildTree());
        benchmark::DoNotOptimize(xml->GetString().size());
    }
}
BENCHMARK(WriteOurs)->Name("Build_and_write_index_100k/ours")->Unit(benchmark::kMillisecond);

void WriteReference(benchmark::State& state) {
    for (auto _ : state) {
        QString out;
        // The writer appends to out, which is declared first and so outlives it.
        QXmlStreamWriter writer(&out);
        writer.setAutoFormatting(true);
        writer.writeStartElement(QStringLiteral("Pictures"));
        for (const Picture& p : Pics()) {
            writer.writeStartElement(QStringLiteral("Pict"));
            writer.writeAttribute(QStringLiteral("id"), p.id);
            writer.writeAttribute(QStringLiteral("file"), p.file);
            writer.writeAttribute(QStringLiteral("caption"), p.caption);
            writer.writeAttribute(QStringLiteral("date"), p.date);
            writer.writeAttribute(QStringLiteral("size"), p.size);
            writer.writeAttribute(QStringLiteral("rating"), p.rating);
            writer.writeAttribute(QStringLiteral("albums"), p.albums);
            writer.writeEndElement();
        }
        writer.writeEndElement();
        benchmark::DoNotOptimize(out.size());
    }
}
BENCHMARK(WriteReference)->Name("Build_and_write_index_100k/reference")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunRatioBenchmarks(argc, argv);
}
