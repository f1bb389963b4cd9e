// Fuzz target of the binary object stream reader: any input either loads or fails with an
// exception, and what a load took in saves and loads again to the same bytes.
#include "Library/Utils/core/lists/LibList.h"
#include "Library/Utils/objects/StreamObject.h"
#include "common/FuzzTarget.h"

#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// A record of every property kind, with children of its own class; other classes are skipped.
class TFuzzItem : public TStreamObject {
public:
    TFuzzItem() : TStreamObject(StaticClassInfo()) {}
    static const TCvClassInfo& StaticClassInfo() {
        // A function-local static is built on first use, so the class info exists before the first
        // item needs it, whatever the order of static initialisation.
        static const TCvClassInfo info(TCvClassInfo::Of<TFuzzItem>{}, "TFuzzItem",
                                       &TStreamObject::StaticClassInfo(), {});
        return info;
    }

    QString Text;
    QString Strings;
    qint32 Number = 0;
    bool Flag = false;
    TDateTime Date = 0;
    double Single = 0;
    double Double = 0;
    QByteArray Blob;
    TIdList Ids;
    TIdList Seq;
    std::vector<std::unique_ptr<TFuzzItem>> Children;

    // The names must match those compared in PropRead, PropReadBlob and PropReadIdList. A name
    // missing there would not show up as a failure: both loads would leave the member at its
    // default, and the two saves would still agree.
    void SaveValues() override {
        WriteString("Text", Text);
        WriteString("Strings", Strings);
        WriteInt("Number", Number);
        WriteBoolean("Flag", Flag);
        WriteDate("Date", Date);
        // The member is a double, but the stream holds a float. A wider value loses its extra
        // digits in the first save, and later rounds keep what is left.
        WriteSingle("Single", float(Single));
        WriteDouble("Double", Double);
        WriteRecord("Blob", Blob);
        WriteIdList("Ids", Ids);
        WriteIdObjList("Seq", Seq);
        // An item without children writes no sub-object section at all, so both shapes of an
        // object occur.
        if (!Children.empty()) {
            StartSubObjects();
            for (const auto& child : Children) {
                SaveSubObject(*child);
            }
            EndSubObjects();
        }
    }
    // Names not listed here are ignored. A value of another kind goes through QVariant's
    // conversion, which gives 0, false or an empty string where none is possible.
    void PropRead(const QString& name, const QVariant& value) override {
        if (name == "Text") {
            Text = value.toString();
        } else if (name == "Strings") {
            Strings = value.toString();
        } else if (name == "Number") {
            Number = value.toInt();
        } else if (name == "Flag") {
            Flag = value.toBool();
        } else if (name == "Date") {
            Date = value.toDouble();
        } else if (name == "Single") {
            Single = value.toDouble();
        } else if (name == "Double") {
            Double = value.toDouble();
        }
    }
    void PropReadBlob(const QString& name, const QByteArray& bytes) override {
        if (name == "Blob") {
            Blob = bytes;
        }
    }
    void PropReadIdList(const QString& name, TIdList*& list) override {
        // Points the caller at the member list to use, and hands back null for any other name.
        list = name == "Ids" ? &Ids : name == "Seq" ? &Seq : nullptr;
    }
    void NewSubObject(const QString& className, TObjectStream& stream) override {
        // The name is compared in upper case, although the class is registered as TFuzzItem.
        if (className == "TFUZZITEM") {
            // The child joins the list before it loads, so the list owns it even if the load
            // throws halfway. Its own children come back through this method, one level deeper.
            Children.push_back(std::make_unique<TFuzzItem>());
            Children.back()->LoadFromStream(stream);
        } else {
            LoadUnknownObject(stream);
        }
    }
};

// What is kept of a load. Objects of unknown classes leave no trace here, so a save can be shorter
// than the input it came from.
struct TLoaded {
    QString Version;
    std::vector<std::unique_ptr<TFuzzItem>> Items;
};

// Reads a stream as the owner of an index does: the header, then top-level objects.
TLoaded Load(const QByteArray& bytes) {
    TMemoryStream memory(bytes);
    TObjectStream stream(memory);
    stream.LoadHeader();
    TLoaded loaded;
    loaded.Version = stream.Version;
    // Runs until the bytes are used up or a read throws. An empty class name adds no item and the
    // loop goes on.
    while (memory.Remaining() > 0) {
        const QString className = stream.ReadClassName();
        if (className == "TFUZZITEM") {
            loaded.Items.push_back(std::make_unique<TFuzzItem>());
            loaded.Items.back()->LoadFromStream(stream);
        } else if (!className.isEmpty()) {
            LoadUnknownObject(stream);
        }
    }
    return loaded;
}

// Writes a header and a footer even when the input had none, which is one reason why LoadAndCheck
// does not compare a save with the input.
QByteArray Save(const TLoaded& loaded) {
    TMemoryStream memory;
    TObjectStream stream(memory);
    stream.WriteHeader(loaded.Version);
    for (const auto& item : loaded.Items) {
        stream.SaveObject(*item);
    }
    stream.WriteFooter();
    return memory.TakeData();
}

// Does not return. The file keeps the exact bytes that broke the rule, which matters for a
// repaired input, as that differs from what the fuzzer itself passed in. abort makes the fuzzer
// count the run as a crash.
void Fail(const char* what, const QByteArray& input) {
    std::fprintf(stderr, "invariant broken: %s (%lld bytes of input)\n", what,
                 static_cast<long long>(input.size()));
    if (FILE* f = std::fopen("stream-fuzz-failure.bin", "wb")) {
        std::fwrite(input.constData(), 1, static_cast<size_t>(input.size()), f);
        std::fclose(f);
    }
    std::abort();
}

// Seeds are written by the code under test, so they stay valid as the format's writer does.
QByteArray SeedStream(bool header, bool withUnknown) {
    TMemoryStream memory;
    TObjectStream stream(memory);
    // Without a header the stream starts directly with the object, and the footer is left out as
    // well.
    if (header) {
        stream.WriteHeader("1.2");
    }
    TFuzzItem item;
    item.Text = QString::fromUtf8("caf\xC3\xA9");
    item.Number = 42;
    item.Flag = true;
    item.Date = 44000.25;
    item.Single = 0.5;
    item.Double = -3.75;
    item.Blob = QByteArray("\x01\x02\x03", 3);
    TGUID id;
    id.D1 = 0x01020304;
    item.Ids.Add(id);
    item.Seq.AddObjectValue(id, 7);
    item.Children.push_back(std::make_unique<TFuzzItem>());
    item.Children.back()->Text = "child";
    stream.SaveObject(item);
    if (withUnknown) {
        // An object of a class the reader does not know, with a property of the older
        // string-list kind that no writer makes any more.
        stream.WriteByte(smObjectStart);
        stream.WriteString("TNewerThing");
        stream.WriteByte(smPropStart);
        stream.WriteString("Words");
        stream.WriteByte(sptStrings);
        // The count comes first, then that many strings: here 2, followed by "a b" and "c".
        stream.WriteInt(2);
        stream.WriteString("a b");
        stream.WriteString("c");
        stream.WriteByte(smPropEnd);
        stream.WriteByte(smSubObjectsStart);
        // A known object nested in the unknown one, so that skipping has to cope with whole
        // sub-objects too.
        stream.SaveObject(*item.Children.back());
        stream.WriteByte(smSubObjectsEnd);
        stream.WriteByte(smObjectEnd);
    }
    if (header) {
        stream.WriteFooter();
    }
    return memory.TakeData();
}

void LoadAndCheck(const QByteArray& input) {
    TLoaded first;
    try {
        first = Load(input);
    } catch (const std::exception&) {
        return; // damaged input: an error is the expected answer
    }
    QByteArray saved;
    try {
        saved = Save(first);
    } catch (const std::exception&) {
        Fail("what was loaded cannot be saved", input);
    }
    try {
        // Compares the second save with the first, not with the input: the first load may drop
        // unknown objects and properties, but after that nothing more may change.
        if (Save(Load(saved)) != saved) {
            Fail("a save of a load changes the data", input);
        }
    } catch (const std::exception&) {
        Fail("what was saved does not load", input);
    }
}

// The input with the total size of its header made right, so that mutations behind the header
// reach the object reader instead of failing the size check; empty when there is no header.
QByteArray WithSizeRepaired(const QByteArray& input) {
    // Five bytes are the least needed: the start marker and the four-byte length read below.
    if (input.size() < 5 || static_cast<quint8>(input[0]) != smHeaderStart) {
        return {};
    }
    const qint32 length = qFromLittleEndian<qint32>(input.constData() + 1);
    // The size field follows the marker, the length, the text of that length and two more bytes.
    // For version "1.2" that is 5 + 3 + 2 = 10, so the input needs at least 14 bytes. A negative
    // length counts as 0, and the 64-bit sum keeps a huge one from overflowing.
    const qint64 sizeAt = 5 + qint64(std::max(length, 0)) + 2;
    if (sizeAt + 4 > input.size()) {
        return {};
    }
    QByteArray repaired = input;
    // Writes into the copy; the caller's input stays as it was.
    qToLittleEndian(qint32(repaired.size()), repaired.data() + sizeAt);
    return repaired;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    LoadAndCheck(input);
    // The input runs first as it came, so wrong sizes are tried too, and then once more with the
    // size put right.
    const QByteArray repaired = WithSizeRepaired(input);
    if (!repaired.isEmpty()) {
        LoadAndCheck(repaired);
    }
    return 0;
}

std::vector<std::string> FuzzSeeds() {
    std::vector<std::string> seeds;
    for (const QByteArray& seed : {SeedStream(true, true), SeedStream(false, true), SeedStream(true, false),
                                   SeedStream(false, false)}) {
        // The length is passed along because the seeds contain zero bytes, at which a plain C
        // string would end.
        seeds.emplace_back(seed.constData(), static_cast<size_t>(seed.size()));
    }
    return seeds;
}

std::vector<std::string> FuzzDictionary() {
    // Builds a token from byte values, since a token may hold zero bytes that would cut short a
    // string made from a literal.
    const auto bytes = [](std::initializer_list<int> values) {
        std::string s;
        for (const int v : values) {
            s += static_cast<char>(v);
        }
        return s;
    };
    return {bytes({255}),
            bytes({254}),
            bytes({253}),
            bytes({252}),
            bytes({251}),
            bytes({250}),
            bytes({249}),
            bytes({248}),
            bytes({247}),
            bytes({246}),
            bytes({0, 0, 0, 0}),
            bytes({1, 0, 0, 0}),
            bytes({255, 255, 255, 127}),
            bytes({255, 255, 255, 255}),
            bytes({0x3F, 0x4B, 0x4C, 0x00}),
            bytes({255, 9, 0, 0, 0}) + "TFuzzItem",
            bytes({253, 255, 9, 0, 0, 0}) + "TFuzzItem",
            bytes({251, 4, 0, 0, 0}) + "Text" + bytes({0, 1, 0, 0, 0}) + "x" + bytes({250}),
            bytes({251, 3, 0, 0, 0}) + "Ids" + bytes({10, 1, 0, 0, 0}) + std::string(16, 'g') + bytes({250}),
            bytes({251, 4, 0, 0, 0}) + "Blob" + bytes({9, 2, 0, 0, 0}) + "bb" + bytes({250}),
            bytes({3}),
            bytes({6}),
            bytes({7}),
            bytes({11}),
            bytes({12})};
}
