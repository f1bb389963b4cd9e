/*
 * Checks how objects are saved to a byte stream and loaded again. Saving calls SaveValues, which
 * writes named and typed properties and then a list of nested objects; loading reads the same
 * pieces and hands them to PropRead, PropReadBlob, PropReadIdList and NewSubObject. The helpers
 * Saved and Load do one trip each, and TRaw builds bytes by hand for input that the writers do not
 * produce. On that basis the tests cover exact bytes, skipped unknown data, size and nesting
 * limits, cut-off input and the messages for missing overrides.
 */
#include "Library/Utils/objects/StreamObject.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/lists/LibList.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

class TSampleChild : public TStreamObject {
public:
    TSampleChild() : TSampleChild(StaticClassInfo()) {}
    // Lets a subclass pass its own class info, whose name is the one written into the stream.
    explicit TSampleChild(const TCvClassInfo& cls) : TStreamObject(cls) {}
    static const TCvClassInfo& StaticClassInfo() {
        static const TCvClassInfo info(TCvClassInfo::Of<TSampleChild>{}, "TSampleChild",
                                       &TStreamObject::StaticClassInfo(), {});
        return info;
    }

    QString Name;
    std::vector<std::unique_ptr<TSampleChild>> Children;

    void SaveValues() override {
        WriteString("Name", Name);
        // Without children no list markers are written at all. Otherwise the start and end calls
        // must enclose the saved children, since the reader relies on them to know where the list
        // begins and stops.
        if (!Children.empty()) {
            StartSubObjects();
            for (const auto& child : Children) {
                SaveSubObject(*child);
            }
            EndSubObjects();
        }
    }
    void PropRead(const QString& name, const QVariant& value) override {
        if (name == "Name") {
            Name = value.toString();
        }
    }
    void NewSubObject(const QString& className, TObjectStream& stream) override {
        // Class names arrive in upper case, whatever case the writer used, so the comparison has
        // to be made with an upper case name.
        if (className == "TSAMPLECHILD") {
            // The vector owns the child before it is loaded, so a load that throws leaves nothing
            // to free by hand.
            Children.push_back(std::make_unique<TSampleChild>());
            Children.back()->LoadFromStream(stream);
        } else {
            // Each object in the list must be read to its end, even one of no use here; otherwise
            // the list would be continued in the middle of its bytes.
            LoadUnknownObject(stream);
        }
    }
};

// One property of every kind the writer has, and a record of the names PropRead saw.
class TStreamSample : public TSampleChild {
public:
    TStreamSample() : TSampleChild(StaticClassInfo()) {}
    static const TCvClassInfo& StaticClassInfo() {
        // The stream and the messages use this name, TSample, and not the name of the C++ class.
        static const TCvClassInfo info(TCvClassInfo::Of<TStreamSample>{}, "TSample",
                                       &TSampleChild::StaticClassInfo(), {});
        return info;
    }
    // Not empty, so a test can tell a value that was never read from one that was read as empty.
    QString Text = "default";
    qint32 Number = 0;
    bool Flag = false;
    TDateTime Date = 0;
    float Single = 0;
    double Double = 0;
    QByteArray Blob;
    TIdList Ids;
    TIdList Seq;
    QString Strings; // only ever read
    QVariant LastValue;
    QStringList Seen;

    void SaveValues() override {
        WriteString("Text", Text);
        WriteInt("Number", Number);
        WriteBoolean("Flag", Flag);
        WriteDate("Date", Date);
        WriteSingle("Single", Single);
        WriteDouble("Double", Double);
        WriteRecord("Blob", Blob);
        WriteIdList("Ids", Ids);
        WriteIdObjList("Seq", Seq);
        // Called last, so the inherited Name and the children follow this class's own properties
        // in the stream.
        TSampleChild::SaveValues();
    }
    void PropRead(const QString& name, const QVariant& value) override {
        // Recorded before the name is examined, so names that nothing here handles show up in Seen
        // as well.
        Seen << name;
        LastValue = value;
        if (name == "Text") {
            Text = value.toString();
        } else if (name == "Number") {
            Number = value.toInt();
        } else if (name == "Flag") {
            Flag = value.toBool();
        } else if (name == "Date") {
            Date = value.toDouble();
        } else if (name == "Single") {
            // Single values arrive as doubles. Narrowing back gives the original float exactly, as
            // a double holds every float without loss.
            Single = float(value.toDouble());
        } else if (name == "Double") {
            Double = value.toDouble();
        } else if (name == "Strings") {
            Strings = value.toString();
        } else {
            TSampleChild::PropRead(name, value);
        }
    }
    void PropReadBlob(const QString& name, const QByteArray& bytes) override {
        Seen << name;
        if (name == "Blob") {
            Blob = bytes;
        }
    }
    // Answers with the list to be filled. A null pointer means that nobody wants the ids; they are
    // then read and dropped.
    void PropReadIdList(const QString& name, TIdList*& list) override {
        Seen << name;
        list = name == "Ids" ? &Ids : name == "Seq" ? &Seq : nullptr;
    }
};

// A class that overrides nothing, for the base messages.
class TBare : public TStreamObject {};

// Puts n into the first field and the last byte, so small numbers give different ids that are easy
// to tell apart.
TGUID Guid(int n) {
    TGUID guid;
    guid.D1 = quint32(n);
    guid.D4[7] = quint8(n);
    return guid;
}

// Writes the object with its start marker and class name, and returns a copy of everything in
// memory.
QByteArray Saved(TStreamObject& object) {
    TMemoryStream memory;
    TObjectStream stream(memory);
    stream.SaveObject(object);
    return memory.Data();
}

// Loads one object of the bytes into the target, checking the class name on the way.
void Load(const QByteArray& bytes, TStreamObject& target) {
    TMemoryStream memory(bytes);
    TObjectStream stream(memory);
    // LoadFromStream continues after the class name, so the name has to be taken off first. The
    // result is not compared with the target, which lets the tests load bytes started as "T" into
    // any object.
    stream.ReadClassName();
    target.LoadFromStream(stream);
}

// An empty result means that the load went through. Only ECvException is turned into text;
// anything else escapes and fails the test.
QString LoadFailure(const QByteArray& bytes, TStreamObject& target) {
    try {
        Load(bytes, target);
    } catch (const ECvException& e) {
        return e.Message();
    }
    return {};
}

// Hand-made stream data for what the writers never produce.
class TRaw {
public:
    TRaw() : FStream(FMemory) {}
    TRaw& Start(const char* className) {
        FStream.WriteByte(smObjectStart);
        FStream.WriteString(className);
        return *this;
    }
    // Writes the marker, name, type byte and closing marker, and leaves the value to the callback.
    // Type and value are not checked against each other, which makes unknown types and wrong sizes
    // possible.
    TRaw& Property(const char* name, quint8 type, const std::function<void(TObjectStream&)>& value) {
        FStream.WriteByte(smPropStart);
        FStream.WriteString(name);
        FStream.WriteByte(type);
        value(FStream);
        FStream.WriteByte(smPropEnd);
        return *this;
    }
    TRaw& Text(const char* name, const char* text) {
        return Property(name, sptString, [&](TObjectStream& s) { s.WriteString(text); });
    }
    // Adds one byte as it is, used for list markers and for stray bytes in places where they do
    // not belong.
    TRaw& Byte(quint8 value) {
        FStream.WriteByte(value);
        return *this;
    }
    TRaw& End() { return Byte(smObjectEnd); }
    QByteArray Bytes() const { return FMemory.Data(); }
    TObjectStream& Stream() { return FStream; }

private:
    // Must come before FStream, which is constructed on top of it.
    TMemoryStream FMemory;
    TObjectStream FStream;
};

} // namespace

TEST(StreamObjectTest, EveryPropertyTypeRoundTrips) {
    TStreamSample source;
    source.Text = QString::fromUtf8("caf\xC3\xA9 \xE4\xB8\xAD");
    source.Number = -123456;
    source.Flag = true;
    source.Date = 45123.75;
    source.Single = 0.1f;
    source.Double = 1.0 / 3.0;
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    source.Blob = QByteArray("\0\1\2\xFF", 4);
    source.Ids.Add(Guid(1));
    source.Ids.Add(Guid(2));
    float position = 2.5f;
    qint32 bits = 0;
    // Each id in a sequence carries a 32-bit integer. The float's bits are copied into it
    // unchanged, so the comparison after loading checks them bit for bit; -1 below covers the case
    // with all bits set.
    std::memcpy(&bits, &position, 4);
    source.Seq.AddObjectValue(Guid(3), bits);
    source.Seq.AddObjectValue(Guid(4), -1);
    source.Children.push_back(std::make_unique<TSampleChild>());
    source.Children.back()->Name = "child";

    TStreamSample copy;
    // Set before loading so that the check further down can see the load clear it.
    copy.SetModified(true);
    Load(Saved(source), copy);

    EXPECT_EQ(copy.Text, source.Text);
    EXPECT_EQ(copy.Number, source.Number);
    EXPECT_TRUE(copy.Flag);
    EXPECT_EQ(copy.Date, source.Date);
    EXPECT_EQ(copy.Single, source.Single);
    EXPECT_EQ(copy.Double, source.Double);
    EXPECT_EQ(copy.Blob, source.Blob);
    EXPECT_EQ(copy.Ids.AsCommaList(), source.Ids.AsCommaList());
    ASSERT_EQ(copy.Seq.GetCount(), 2);
    EXPECT_EQ(copy.Seq.GetObjectValue(0), bits);
    EXPECT_EQ(copy.Seq.GetObjectValue(1), -1);
    ASSERT_EQ(copy.Children.size(), 1u);
    EXPECT_EQ(copy.Children[0]->Name, "child");
    EXPECT_FALSE(copy.GetModified()) << "a load clears the modified flag";
    EXPECT_TRUE(copy.NeedsInsert) << "a load leaves the new-record flag alone";
}

TEST(StreamObjectTest, ObjectBytesAreExact) {
    TSampleChild child;
    child.Name = "x";
    // An object is the FF marker, a four-byte length with the low byte first, and the name: 0C is
    // 12 for TSampleChild. The property follows as FB, length 4, "Name", type 0, length 1, "x" and
    // FA, and FE closes the object. That is 17 + 16 + 1 = 34 bytes. The size is passed because of
    // the zero bytes inside.
    const QByteArray expected("\xFF\x0C\0\0\0TSampleChild"
                              "\xFB\x04\0\0\0Name\x00\x01\0\0\0x\xFA"
                              "\xFE",
                              34);
    EXPECT_EQ(Saved(child), expected);
}

TEST(StreamObjectTest, EmptyValuesAreLeftOutAndReadersKeepTheirDefaults) {
    TStreamSample empty;
    empty.Text.clear();
    TStreamSample reader;
    reader.Date = 7;
    Load(Saved(empty), reader);
    // Numbers, Booleans and floats are written even when zero. Empty text, a zero date, an empty
    // blob and empty lists are not, so the reader keeps "default" and 7 for them. Loading into a
    // used object therefore does not clear those values.
    EXPECT_EQ(reader.Seen, QStringList({"Number", "Flag", "Single", "Double"}));
    EXPECT_EQ(reader.Text, "default");
    EXPECT_EQ(reader.Date, 7);
}

TEST(StreamObjectTest, ReadersTakeWhatOnlyOlderWritersProduce) {
    struct Case {
        const char* name;
        quint8 type;
        std::function<void(TObjectStream&)> value;
        QVariant expected;
    };
    const float tenth = 0.1f;
    // A Boolean byte of 2 reads as false and 1 as true. A string list is a count followed by that
    // many strings and arrives as one comma-separated text, with quotes around "a b" because of
    // its space. A string of length 0 is valid and gives empty text.
    const Case cases[] = {
        {"Flag", sptBoolean, [](TObjectStream& s) { s.WriteByte(2); }, QVariant(false)},
        {"Flag", sptBoolean, [](TObjectStream& s) { s.WriteByte(1); }, QVariant(true)},
        {"Single", sptSingle, [&](TObjectStream& s) { s.WriteSingle(tenth); }, QVariant(double(tenth))},
        {"Strings", sptStrings,
         [](TObjectStream& s) {
             s.WriteInt(2);
             s.WriteString("a b");
             s.WriteString("c");
         },
         QVariant(QStringLiteral("\"a b\",c"))},
        {"Text", sptString, [](TObjectStream& s) { s.WriteInt(0); }, QVariant(QString())},
    };
    for (const Case& c : cases) {
        TRaw raw;
        raw.Start("TSample").Property(c.name, c.type, c.value).End();
        TStreamSample reader;
        Load(raw.Bytes(), reader);
        EXPECT_EQ(reader.LastValue, c.expected) << c.name;
        // Checked separately because QVariant can treat numbers of different types as equal.
        EXPECT_EQ(reader.LastValue.typeId(), c.expected.typeId()) << c.name;
    }
}

TEST(StreamObjectTest, DamagedPropertiesFailWithTheirMessage) {
    // Builds a value writer that gives a length and then really supplies that many bytes, so a
    // refused blob is refused for its size and not for missing data.
    const auto blob = [](qint32 size) {
        return [size](TObjectStream& s) {
            s.WriteInt(size);
            s.WriteData(QByteArray(std::max(size, 0), 'b').constData(), std::max(size, 0));
        };
    };
    struct Case {
        QByteArray data;
        QString message;
    };
    // The 5000000 byte blob is one byte over the limit. In the fifth case a property end stands
    // where a start or the object end is expected. In the last one, chopped(1) removes the
    // property's end marker, so the reader meets an object end in its place.
    const Case cases[] = {
        {TRaw().Start("T").Property("P", 3, [](TObjectStream&) {}).End().Bytes(),
         "Unknown datatype on Property: P Vtype=3"},
        {TRaw().Start("T").Property("P", 12, [](TObjectStream&) {}).End().Bytes(),
         "Unknown datatype on Property: P Vtype=12"},
        {TRaw().Start("T").Property("Blob", sptBlob, blob(0)).End().Bytes(),
         "Unable to load BLOB ..  RecSize is bad: 0"},
        {TRaw().Start("T").Property("Blob", sptBlob, blob(5000000)).End().Bytes(),
         "Unable to load BLOB ..  RecSize is bad: 5000000"},
        {TRaw().Start("T").Text("Text", "a").Byte(smPropEnd).End().Bytes(), "Error reading property start"},
        {TRaw().Start("T").Text("Text", "a").Bytes().chopped(1) + char(smObjectEnd) + char(smObjectEnd),
         "Error reading property end"},
    };
    for (const Case& c : cases) {
        TStreamSample reader;
        EXPECT_EQ(LoadFailure(c.data, reader), "TStreamObject.LoadFromStream failed: " + c.message);
    }
}

TEST(StreamObjectTest, BlobsUpToTheLimitLoadAndLargerOnesAreRefusedWhenWritten) {
    TStreamSample big;
    big.Blob = QByteArray(kMaxStreamBlobSize, 'z');
    TStreamSample copy;
    Load(Saved(big), copy);
    EXPECT_EQ(copy.Blob.size(), kMaxStreamBlobSize);

    // One byte more than the limit. The writer refuses it at once, since no reader would accept
    // the saved data.
    big.Blob += 'z';
    try {
        Saved(big);
        FAIL() << "a blob no reader takes was written";
    } catch (const ECvException& e) {
        EXPECT_TRUE(
            e.Message().endsWith("TStreamObject.WriteRecord failed: Blob of 5000000 bytes is larger than "
                                 "the 4999999 a stream can hold"))
            << e.Message().toStdString();
    }
}

TEST(StreamObjectTest, UnknownSubObjectsAreSkippedWholeAndStrayBytesInTheListIgnored) {
    TRaw raw;
    // The 7 and the property end marker are no start of an object; inside the list they are passed
    // over until one appears.
    raw.Start("TSample").Byte(smSubObjectsStart).Byte(7).Byte(smPropEnd);
    // The unknown object holds text, a blob, an id list with values and a nested list, so skipping
    // it has to understand the layout of each. A wrong length in any of them would lose the
    // objects behind it.
    raw.Start("TSomethingNew").Text("Unknown", "u");
    raw.Property("Picture", sptBlob, [](TObjectStream& s) {
        s.WriteInt(3);
        s.WriteData("abc", 3);
    });
    // In this kind of list each id is followed by its integer, so skipping must take both.
    raw.Property("Members", sptIdObjList, [](TObjectStream& s) {
        s.WriteInt(1);
        s.WriteGuid(Guid(9));
        s.WriteInt(4);
    });
    raw.Byte(smSubObjectsStart).Start("TDeeper").Text("Name", "deep").End().Byte(smSubObjectsEnd);
    raw.End();
    // Found only if the skip stopped exactly at the end of the unknown object. The Text property
    // after the list likewise shows that properties may still follow the nested objects.
    raw.Start("TSampleChild").Text("Name", "known").End();
    raw.Byte(smSubObjectsEnd).Text("Text", "after").End();

    TStreamSample reader;
    Load(raw.Bytes(), reader);
    ASSERT_EQ(reader.Children.size(), 1u);
    EXPECT_EQ(reader.Children[0]->Name, "known");
    EXPECT_EQ(reader.Text, "after");
    EXPECT_FALSE(reader.Seen.contains("Unknown"));
}

TEST(StreamObjectTest, UnclaimedGuidListsAndUnknownNamesAreReadThroughAndDropped) {
    TRaw raw;
    raw.Start("TSample").Property("Others", sptIdList, [](TObjectStream& s) {
        s.WriteInt(2);
        s.WriteGuid(Guid(1));
        s.WriteGuid(Guid(2));
    });
    raw.Text("NewerField", "n").Text("Text", "t").End();
    TStreamSample reader;
    Load(raw.Bytes(), reader);
    // The reader is asked about Others and declines it, yet the two ids are consumed, since
    // NewerField and Text are still found behind them.
    EXPECT_EQ(reader.Seen, QStringList({"Others", "NewerField", "Text"}));
    EXPECT_EQ(reader.Ids.GetCount(), 0);
    EXPECT_EQ(reader.Text, "t");
}

TEST(StreamObjectTest, ClassNamesReachNewSubObjectUpperCased) {
    class TRecorder : public TSampleChild {
    public:
        QStringList Names;
        void NewSubObject(const QString& className, TObjectStream& stream) override {
            Names << className;
            // Recording the name is not enough; the object still has to be read to its end before
            // the list can go on.
            LoadUnknownObject(stream);
        }
    };
    TRaw raw;
    raw.Start("TRecorder").Byte(smSubObjectsStart).Start("TPict").End().Byte(smSubObjectsEnd).End();
    TRecorder reader;
    Load(raw.Bytes(), reader);
    EXPECT_EQ(reader.Names, QStringList({"TPICT"}));
}

TEST(StreamObjectTest, NestingDeeperThanTheLimitFailsInsteadOfExhaustingTheStack) {
    // Depth counts the objects below the outermost one. With a limit of 256, a depth of 255 still
    // loads and 256 fails. The value 100000 shows that the check comes early enough to protect the
    // call stack.
    for (const int depth : {kMaxStreamNesting - 1, kMaxStreamNesting, 100000}) {
        TRaw raw;
        raw.Start("TSampleChild");
        for (int i = 0; i < depth; ++i) {
            raw.Byte(smSubObjectsStart).Start("TSampleChild");
        }
        // Closes the levels from the inside out, each with an object end followed by the end of
        // the list around it.
        for (int i = 0; i < depth; ++i) {
            raw.End().Byte(smSubObjectsEnd);
        }
        raw.End();
        TSampleChild reader;
        const QString failure = LoadFailure(raw.Bytes(), reader);
        if (depth < kMaxStreamNesting) {
            EXPECT_EQ(failure, "") << depth;
        } else {
            EXPECT_TRUE(failure.endsWith("Objects nested deeper than 256 levels")) << depth;
        }
    }
}

TEST(StreamObjectTest, EveryTruncationOfAValidObjectFailsCleanly) {
    TStreamSample source;
    source.Blob = "blob";
    source.Ids.Add(Guid(1));
    source.Seq.AddObjectValue(Guid(2), 5);
    source.Children.push_back(std::make_unique<TSampleChild>());
    const QByteArray bytes = Saved(source);
    // Tries each length from 0 up to one byte short of the whole; the full data is left out
    // because it loads. Any cut must raise ECvException and not crash or return normally.
    for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
        TStreamSample reader;
        EXPECT_THROW(Load(bytes.left(cut), reader), ECvException) << cut;
    }
}

TEST(StreamObjectTest, MissingOverridesFailWithTheBaseMessages) {
    TBare bare;
    const auto failure = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const std::exception& e) {
            return ExceptionMessage(e);
        }
        return QString();
    };
    TMemoryStream memory;
    TObjectStream stream(memory);
    // Each method on the way out puts its own "failed:" text in front, so the message reads from
    // the outer call to the cause.
    EXPECT_EQ(failure([&] { stream.SaveObject(bare); }),
              "TObjectStream.SaveObject failed: TStreamObject.SaveToStream failed: You must override "
              "SaveValues for "
              "this to work !");
    EXPECT_EQ(failure([&] { Load(TRaw().Start("T").Text("a", "b").End().Bytes(), bare); }),
              "TStreamObject.LoadFromStream failed: You must override PropRead for this to work !");
    // TBare has no class info of its own, so the message names TStreamObject as its class.
    EXPECT_EQ(failure([&] {
                  Load(TRaw()
                           .Start("T")
                           .Byte(smSubObjectsStart)
                           .Start("X")
                           .End()
                           .Byte(smSubObjectsEnd)
                           .End()
                           .Bytes(),
                       bare);
              }),
              "TStreamObject.LoadFromStream failed: TStreamObject.ReadSubObjects failed: Need to override "
              "NewSubObjectMethod for class: TStreamObject");
    // A fresh object that has never been saved, and so has no stream. The Write methods work only
    // while a save is running.
    TBare unsaved;
    EXPECT_EQ(failure([&] { unsaved.WriteInt("x", 1); }),
              "TStreamObject.WriteInt failed: TStreamObject.WritePropStart "
              "failed: No object stream to write to");
}

TEST(StreamObjectTest, AStreamWithHeaderPresetAndGrowthHoldsExactlyItsObjects) {
    TMemoryStream memory;
    TObjectStream writer(memory);
    // The memory may be made larger than what is written, in advance and in large steps, which
    // saves repeated resizing.
    writer.PresetSize = 20000;
    writer.GrowStep = 8 * 1024 * 1024;
    writer.WriteHeader("1.2");
    std::vector<std::unique_ptr<TSampleChild>> objects;
    for (int i = 0; i < 3; ++i) {
        objects.push_back(std::make_unique<TSampleChild>());
        objects.back()->Name = QString::number(i);
        writer.SaveObject(*objects.back());
    }
    // Cuts off the reserved space behind the last object. The reading loop takes any remaining
    // byte for the start of another object.
    memory.SetSize(memory.Position());
    writer.WriteFooter();

    TObjectStream reader(memory);
    reader.LoadHeader();
    EXPECT_EQ(reader.Version, "1.2");
    QStringList names;
    while (memory.Remaining() > 0) {
        // ASSERT leaves the test on a wrong name, so the loop cannot run on with a reader that is
        // out of step.
        ASSERT_EQ(reader.ReadClassName(), "TSAMPLECHILD");
        TSampleChild object;
        object.LoadFromStream(reader);
        names << object.Name;
    }
    EXPECT_EQ(names, QStringList({"0", "1", "2"}));
}

TEST(StreamObjectTest, AssignWithoutAnOverrideFails) {
    TSampleChild a;
    TStreamSample b;
    try {
        a.Assign(b);
        FAIL();
    } catch (const std::exception& e) {
        // The argument's class comes first and the target's second, each by its class info name,
        // hence TSample for the TStreamSample.
        EXPECT_EQ(ExceptionMessage(e), "Cannot assign a TSample to a TSampleChild");
    }
}
