// The binary object stream and record properties at library scale: a legacy index of records
// with fifty properties each (the size of a picture record) written and read back, against
// QDataStream carrying the same tagged values; and property look-up by name, against the plain
// case-insensitive scan of the property list.
#include "Library/Utils/core/lists/LibList.h"
#include "Library/Utils/objects/RecordBase.h"
#include "common/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDataStream>
#include <QHash>

#include <array>
#include <memory>
#include <vector>

namespace {

constexpr int Records = 10000;
// The five counts add up to fifty. The benchmark names GetValue_50_fields and
// AssignFields_45_lines (fifty less the five dates) repeat these totals as text and must be
// changed along with them.
constexpr int Texts = 20;
constexpr int Ints = 15;
constexpr int Bools = 5;
constexpr int Dates = 5;
constexpr int Doubles = 5;

// Property names as a record class writes them: literals, no allocation per write.
template <int N> std::array<QByteArray, N> Names(const char* stem) {
    std::array<QByteArray, N> names;
    for (int i = 0; i < N; ++i) {
        names[size_t(i)] = QByteArray(stem) + QByteArray::number(i);
    }
    return names;
}
// These arrays last until the process ends, so the string views and pointers taken from them below
// stay valid. The names run from text_0 to text_19, number_0 to number_14 and so on.
const auto TextNames = Names<Texts>("text_");
const auto IntNames = Names<Ints>("number_");
const auto BoolNames = Names<Bools>("flag_");
const auto DateNames = Names<Dates>("date_");
const auto DoubleNames = Names<Doubles>("value_");

enum TSlotKind { kText, kInt, kBool, kDate, kDouble, kIds };
struct TSlot {
    TSlotKind Kind;
    int Index;
};

// Name to slot, as a record class with many properties dispatches PropRead.
const QHash<QString, TSlot>& Slots() {
    // Filled once, on first use, with the fifty generated names and "albums". Keys match in exact
    // case only, so a name has to arrive as SaveValues wrote it.
    static const QHash<QString, TSlot> slots = [] {
        QHash<QString, TSlot> h;
        for (int i = 0; i < Texts; ++i)
            h.insert(QString::fromLatin1(TextNames[i]), {kText, i});
        for (int i = 0; i < Ints; ++i)
            h.insert(QString::fromLatin1(IntNames[i]), {kInt, i});
        for (int i = 0; i < Bools; ++i)
            h.insert(QString::fromLatin1(BoolNames[i]), {kBool, i});
        for (int i = 0; i < Dates; ++i)
            h.insert(QString::fromLatin1(DateNames[i]), {kDate, i});
        for (int i = 0; i < Doubles; ++i)
            h.insert(QString::fromLatin1(DoubleNames[i]), {kDouble, i});
        h.insert(QStringLiteral("albums"), {kIds, 0});
        return h;
    }();
    return slots;
}

// Fields are kept in one array per type. The same names appear in SaveValues, in Slots for reading
// back, and in StaticClassInfo for access by name. A property added to one of them has to be added
// to the others, or it is written but ignored on reading.
class TBenchRecord : public TRecordBase {
public:
    TBenchRecord() : TRecordBase(StaticClassInfo()) {}
    static const TCvClassInfo& StaticClassInfo();

    std::array<QString, Texts> Text;
    // The braces zero the values, so a record loaded from a stream that lacks some properties
    // doesn't keep indeterminate numbers.
    std::array<qint32, Ints> Int{};
    std::array<bool, Bools> Bool{};
    std::array<TDateTime, Dates> Date{};
    std::array<double, Doubles> Value{};
    TIdList Albums;

    // The scalar fields depend on the seed alone, while the three album ids are new on every call.
    // They are added to the list, not put in place of its contents, so a second call leaves six.
    void Fill(int seed) {
        for (int i = 0; i < Texts; ++i)
            Text[i] = QStringLiteral("/Pictures/%1/IMG_%2.jpg").arg(i).arg(seed);
        for (int i = 0; i < Ints; ++i)
            Int[i] = seed * 31 + i;
        for (int i = 0; i < Bools; ++i)
            Bool[i] = (seed + i) % 2 == 0;
        for (int i = 0; i < Dates; ++i)
            Date[i] = 40000.5 + seed + i;
        for (int i = 0; i < Doubles; ++i)
            Value[i] = seed / 7.0 + i;
        TGUID id;
        for (int i = 0; i < 3; ++i) {
            NewGuid(id);
            Albums.Add(id);
        }
    }

    // Each name is passed as a view of the stored bytes, so no string is built per property.
    void SaveValues() override {
        for (int i = 0; i < Texts; ++i)
            WriteString(QLatin1StringView(TextNames[i]), Text[i]);
        for (int i = 0; i < Ints; ++i)
            WriteInt(QLatin1StringView(IntNames[i]), Int[i]);
        for (int i = 0; i < Bools; ++i)
            WriteBoolean(QLatin1StringView(BoolNames[i]), Bool[i]);
        for (int i = 0; i < Dates; ++i)
            WriteDate(QLatin1StringView(DateNames[i]), Date[i]);
        for (int i = 0; i < Doubles; ++i)
            WriteDouble(QLatin1StringView(DoubleNames[i]), Value[i]);
        WriteIdList("albums", Albums);
    }

    void PropRead(const QString& name, const QVariant& value) override {
        const auto it = Slots().constFind(name);
        // A name without a slot is skipped without an error, so a stream with additional
        // properties still loads.
        if (it == Slots().constEnd()) {
            return;
        }
        switch (it->Kind) {
        case kText:
            Text[it->Index] = value.toString();
            break;
        case kInt:
            Int[it->Index] = value.toInt();
            break;
        case kBool:
            Bool[it->Index] = value.toBool();
            break;
        case kDate:
            Date[it->Index] = value.toDouble();
            break;
        case kDouble:
            Value[it->Index] = value.toDouble();
            break;
        // Id lists arrive through PropReadIdList instead, so there is nothing to store here.
        case kIds:
            break;
        }
    }

    // Hands out the record's own list for the caller to fill directly. Null tells the caller to
    // read past the ids without keeping them, as ReadReference does.
    void PropReadIdList(const QString& name, TIdList*& list) override {
        list = name == QLatin1String("albums") ? &Albums : nullptr;
    }
};

// A pointer to member can name the whole array but not one element of it, so the two accessors
// capture the index as well. The casts are unchecked: the object passed in must be a TBenchRecord.
template <class T, size_t N>
TPublishedProperty ArrayProperty(const QByteArray& name, std::array<T, N> TBenchRecord::*member, int index) {
    TPublishedProperty p = Published::Describe<T>(name.constData());
    p.Read = [member, index](const TCvPersistent& o) {
        return Published::ToVariant<T>((static_cast<const TBenchRecord&>(o).*member)[size_t(index)]);
    };
    p.Write = [member, index](TCvPersistent& o, const QVariant& v) {
        (static_cast<TBenchRecord&>(o).*member)[size_t(index)] = Published::FromVariant<T>(v);
    };
    return p;
}

// The property list is built by a lambda called in place, before info is constructed, and only
// once. The parent's class info is passed along to link the two classes.
const TCvClassInfo& TBenchRecord::StaticClassInfo() {
    static const TCvClassInfo info(
        TCvClassInfo::Of<TBenchRecord>{}, "TBenchRecord", &TRecordBase::StaticClassInfo(), [] {
            std::vector<TPublishedProperty> props;
            for (int i = 0; i < Texts; ++i)
                props.push_back(ArrayProperty(TextNames[i], &TBenchRecord::Text, i));
            for (int i = 0; i < Ints; ++i)
                props.push_back(ArrayProperty(IntNames[i], &TBenchRecord::Int, i));
            for (int i = 0; i < Bools; ++i)
                props.push_back(ArrayProperty(BoolNames[i], &TBenchRecord::Bool, i));
            for (int i = 0; i < Dates; ++i) {
                props.push_back(ArrayProperty(DateNames[i], &TBenchRecord::Date, i));
                // The type name is set by hand here instead of keeping the one Describe derives
                // from the C++ type, so that dates are told apart from plain numbers.
                props.back().TypeName = QStringLiteral("TDateTime");
            }
            for (int i = 0; i < Doubles; ++i)
                props.push_back(ArrayProperty(DoubleNames[i], &TBenchRecord::Value, i));
            return props;
        }());
    return info;
}

// The records are made once and only read afterwards, so both writers work on identical values,
// album ids included.
const std::vector<std::unique_ptr<TBenchRecord>>& Library() {
    static const std::vector<std::unique_ptr<TBenchRecord>> records = [] {
        std::vector<std::unique_ptr<TBenchRecord>> v;
        for (int i = 0; i < Records; ++i) {
            v.push_back(std::make_unique<TBenchRecord>());
            v.back()->Fill(i);
        }
        return v;
    }();
    return records;
}

// ---- Writing and reading the index ----------------------------------------------------------

QByteArray WriteIndex(bool sizeAhead) {
    TMemoryStream memory;
    TObjectStream stream(memory);
    if (sizeAhead) {
        // As the index file does: the first record's size times the count, then 8 MB steps.
        TMemoryStream first;
        TObjectStream probe(first);
        // Record 0 has the shortest texts: IMG_0 against IMG_9999 is three characters less in each
        // of 20 texts. The preset size can therefore fall short of the total, and the growth step
        // covers the rest.
        probe.SaveObject(*Library().front());
        stream.PresetSize = first.Size() * Records;
        stream.GrowStep = 8 * 1024 * 1024;
    }
    stream.WriteHeader("1.2");
    for (const auto& record : Library()) {
        stream.SaveObject(*record);
    }
    // Cuts off any space reserved beyond the last record. Otherwise the result would carry unused
    // bytes, and ReadOurs, which loops until nothing remains, would try to read them as records.
    // The footer is written after the cut.
    memory.SetSize(memory.Position());
    stream.WriteFooter();
    return memory.TakeData();
}

void WriteOurs(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(WriteIndex(true));
    }
    // An item is one record, so the reported rate is records per second.
    state.SetItemsProcessed(state.iterations() * Records);
}
BENCHMARK(WriteOurs)->Name("WriteIndex_10k/ours")->Unit(benchmark::kMillisecond);

// The same write without a size hint; the gap to the run above is the cost of growing the buffer.
void WriteGrowing(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(WriteIndex(false));
    }
    state.SetItemsProcessed(state.iterations() * Records);
}
BENCHMARK(WriteGrowing)->Name("WriteIndex_10k_no_presize/ours")->Unit(benchmark::kMillisecond);

// A property is framed as 251, name, type, value, 250. QDataStream puts a four-byte length before
// the name, so number_0 with its int takes 1 + 12 + 1 + 4 + 1 = 19 bytes.
template <class V> void Tagged(QDataStream& out, const QByteArray& name, quint8 type, const V& value) {
    out << quint8(251) << name << type << value << quint8(250);
}

QByteArray WriteReference() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    // QDataStream is big-endian by default, so ReadReference has to make the same setting or it
    // would read wrong values.
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    out << QByteArray("1.2");
    for (const auto& r : Library()) {
        // 255 opens a record and is followed by its class name; 254 closes it at the end of the
        // loop body.
        out << quint8(255) << QByteArray("TBenchRecord");
        for (int i = 0; i < Texts; ++i)
            Tagged(out, TextNames[i], 0, r->Text[i].toUtf8());
        for (int i = 0; i < Ints; ++i)
            Tagged(out, IntNames[i], 1, r->Int[i]);
        for (int i = 0; i < Bools; ++i)
            Tagged(out, BoolNames[i], 2, quint8(r->Bool[i]));
        for (int i = 0; i < Dates; ++i)
            Tagged(out, DateNames[i], 5, r->Date[i]);
        for (int i = 0; i < Doubles; ++i)
            Tagged(out, DoubleNames[i], 8, r->Value[i]);
        // The ids are written raw, 16 bytes each, with no length of their own, so the count has to
        // come first for the reader to know where the list ends.
        out << quint8(251) << QByteArray("albums") << quint8(10) << qint32(r->Albums.GetCount());
        for (const auto& item : r->Albums) {
            out.writeRawData(reinterpret_cast<const char*>(&item.Guid), 16);
        }
        out << quint8(250) << quint8(254);
    }
    return bytes;
}

void WriteReferenceBench(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(WriteReference());
    }
    state.SetItemsProcessed(state.iterations() * Records);
}
BENCHMARK(WriteReferenceBench)->Name("WriteIndex_10k/reference")->Unit(benchmark::kMillisecond);

void ReadOurs(benchmark::State& state) {
    // Prepared once outside the loop, so only reading is timed.
    const QByteArray bytes = WriteIndex(true);
    for (auto _ : state) {
        TMemoryStream memory(bytes);
        TObjectStream stream(memory);
        stream.LoadHeader();
        int count = 0;
        while (memory.Remaining() > 0) {
            // The class name stands before the properties and has to be consumed first. Its value
            // isn't needed, because every record here has the same type.
            stream.ReadClassName();
            // A new record per pass makes construction and destruction part of the read time, as
            // in the reference loop.
            TBenchRecord record;
            record.LoadFromStream(stream);
            ++count;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * Records);
}
BENCHMARK(ReadOurs)->Name("ReadIndex_10k/ours")->Unit(benchmark::kMillisecond);

void ReadReference(benchmark::State& state) {
    const QByteArray bytes = WriteReference();
    for (auto _ : state) {
        QDataStream in(bytes);
        in.setByteOrder(QDataStream::LittleEndian);
        in.setFloatingPointPrecision(QDataStream::DoublePrecision);
        QByteArray version;
        in >> version;
        int count = 0;
        while (!in.atEnd()) {
            quint8 marker = 0;
            QByteArray className;
            in >> marker >> className;
            TBenchRecord record;
            // Each pass starts with the marker already read. 251 means another property follows,
            // and the 254 at the record's end stops the loop. The 250 that closes a property is
            // consumed at the bottom of the body, so the loop header sees the marker after it.
            for (in >> marker; marker == 251; in >> marker) {
                QByteArray name;
                quint8 type = 0;
                in >> name >> type;
                // Values go through the same PropRead as in ReadOurs, so dispatch by name costs
                // both sides alike and the difference lies in the stream.
                const QString key = QString::fromUtf8(name);
                switch (type) {
                case 0: {
                    QByteArray text;
                    in >> text;
                    record.PropRead(key, QString::fromUtf8(text));
                    break;
                }
                case 1: {
                    qint32 v = 0;
                    in >> v;
                    record.PropRead(key, v);
                    break;
                }
                case 2: {
                    quint8 v = 0;
                    in >> v;
                    record.PropRead(key, v == 1);
                    break;
                }
                case 10: {
                    qint32 n = 0;
                    in >> n;
                    // Stays null for a name the record doesn't know. The ids are still read in
                    // that case, so that the stream ends up at the closing marker.
                    TIdList* list = nullptr;
                    record.PropReadIdList(key, list);
                    for (qint32 i = 0; i < n; ++i) {
                        TGUID id;
                        // Copies the bytes straight into the struct, which relies on TGUID being
                        // 16 bytes with the layout it had when written.
                        in.readRawData(reinterpret_cast<char*>(&id), 16);
                        if (list) {
                            list->Add(id);
                        }
                    }
                    break;
                }
                // Dates (5) and doubles (8) are both eight-byte values and share this branch.
                default: {
                    double v = 0;
                    in >> v;
                    record.PropRead(key, v);
                }
                }
                in >> marker; // property end
            }
            ++count;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * Records);
}
BENCHMARK(ReadReference)->Name("ReadIndex_10k/reference")->Unit(benchmark::kMillisecond);

// ---- Properties by name ---------------------------------------------------------------------

QStringList LookupNames() {
    // The upper-case copies are made before timing starts. They differ in case from the published
    // names, so a look-up has to ignore case to succeed.
    QStringList names;
    for (const TPublishedProperty* p : TBenchRecord::StaticClassInfo().Properties()) {
        names << p->Name.toUpper(); // templates and forms name properties in any case
    }
    return names;
}

void FindOurs(benchmark::State& state) {
    const QStringList names = LookupNames();
    const TCvClassInfo& cls = TBenchRecord::StaticClassInfo();
    for (auto _ : state) {
        // One iteration looks up every property once, so the cost of names late in the list counts
        // as much as that of early ones.
        for (const QString& name : names) {
            benchmark::DoNotOptimize(cls.FindProperty(name));
        }
    }
    state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(FindOurs)->Name("FindProperty_all/ours")->Unit(benchmark::kMicrosecond);

void FindReference(benchmark::State& state) {
    const QStringList names = LookupNames();
    TPropertyList list;
    TBenchRecord record;
    // The list is filled once, outside the loop, so the timed part is only the search through it.
    record.GetPropertyList(list);
    for (auto _ : state) {
        for (const QString& name : names) {
            benchmark::DoNotOptimize(TRecordBase::FindProperty(name, list));
        }
    }
    state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(FindReference)->Name("FindProperty_all/reference")->Unit(benchmark::kMicrosecond);

void GetValueAll(benchmark::State& state) {
    TBenchRecord record;
    record.Fill(1);
    QStringList names;
    for (const TPublishedProperty* p : TBenchRecord::StaticClassInfo().Properties()) {
        // Each generated name contains an underscore, which separates the generated fields from
        // properties such as inherited ones without it.
        if (p->Name.contains('_')) {
            names << p->Name;
        }
    }
    for (auto _ : state) {
        for (const QString& name : names) {
            benchmark::DoNotOptimize(record.GetValue(name));
        }
    }
    state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(GetValueAll)->Name("GetValue_50_fields/ours")->Unit(benchmark::kMicrosecond);

void AssignFieldsAll(benchmark::State& state) {
    TBenchRecord source;
    source.Fill(2);
    QStringList lines;
    for (const TPublishedProperty* p : TBenchRecord::StaticClassInfo().Properties()) {
        // Leaves out the five date fields. The others become name=value lines; number_0 gives
        // "number_0=62", since Fill(2) stores 2 * 31 + 0.
        if (p->Name.contains('_') && !p->Name.startsWith("date")) {
            lines << p->Name + '=' + source.GetValue(p->Name);
        }
    }
    // One target serves all iterations, so from the second one on each line assigns the value the
    // field already has.
    TBenchRecord target;
    for (auto _ : state) {
        target.AssignFields(lines);
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(AssignFieldsAll)->Name("AssignFields_45_lines/ours")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Library(); // built before any timing
    // Passed to the run in place of the default console reporter, so it receives the results of
    // every benchmark.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
