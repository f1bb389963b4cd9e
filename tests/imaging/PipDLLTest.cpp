/*
 * Checks how the imaging library is located and bound at run time, and how texts pass through its
 * EXIF and XMP calls. The binding is shared by the whole process: tests that call
 * ReinitialisePipDLL swap it for one built from an altered TPipSetupEnv, and a guard object binds
 * the real library again at the end. The remaining tests work on the default binding and therefore
 * need the library beside the program.
 */
#include "imaging/PipDLL.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Restores the real binding after a test that set up the module with a stand-in world.
struct RealBindingAfterwards {
    // A destructor also runs when a failed ASSERT leaves the test early, so later tests still find
    // the real library.
    ~RealBindingAfterwards() { ReinitialisePipDLL(DefaultPipSetupEnv()); }
};

// Blanks the three places where the library is looked for and keeps the other defaults, so a test
// can open up a single place again.
TPipSetupEnv NothingAnywhere() {
    TPipSetupEnv env = DefaultPipSetupEnv();
    env.ProgramFolder = QStringLiteral("/nonexistent-folder");
    env.SearchPath = [](const QString&) { return QString(); };
    env.InstallDir = [] { return QString(); };
    return env;
}

} // namespace

TEST(PipDLLTest, LibraryBesideTheProgramIsLoadedWithEveryEntry) {
    ASSERT_TRUE(PipLoaded()) << PipLoadErrors().toStdString();
    EXPECT_TRUE(PipLoadErrors().isEmpty());
    EXPECT_TRUE(PipDllPath().endsWith(PipLibraryFileName()));
    EXPECT_EQ(PipVersion(), QStringLiteral("7.1"));
    EXPECT_NE(PipEntryTable()._cEXIF_GetGPSLatitude, nullptr);
    EXPECT_NE(PipEntryTable()._cIPTC_GetAsString, nullptr);
}

TEST(PipDLLTest, NoLibraryAnywhereLeavesOneLoadErrorLine) {
    RealBindingAfterwards restore;
    ReinitialisePipDLL(NothingAnywhere());
    EXPECT_FALSE(PipLoaded());
    EXPECT_TRUE(PipDllPath().isEmpty());
    EXPECT_EQ(PipLoadErrors(),
              QStringLiteral(
                  "Exception: Unable to setup PolyimagePro:  (Unable to locate PolyimagePro.dll: )\r\n"));
    EXPECT_THROW(NewPipSession(), std::exception);
    try {
        // The number 5 is not zero, so the refusal comes from the unloaded library and not from an
        // empty session.
        CheckPipSession(5);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unable to perform PIP function. (PIP not initialized).");
    }
}

TEST(PipDLLTest, LibraryOnlyOnTheSearchPathIsFound) {
    RealBindingAfterwards restore;
    QTemporaryDir dir;
    const QString copy = dir.filePath(PipLibraryFileName());
    ASSERT_TRUE(QFile::copy(DefaultPipSetupEnv().ProgramFolder + "/" + PipLibraryFileName(), copy));
    TPipSetupEnv env = NothingAnywhere();
    // The only place that yields a path here, so a loaded library must have come from it.
    env.SearchPath = [&](const QString& name) { return QDir(dir.path()).absoluteFilePath(name); };
    ReinitialisePipDLL(env);
    EXPECT_TRUE(PipLoaded());
    EXPECT_EQ(PipDllPath(), copy);
}

TEST(PipDLLTest, MissingEntriesAreListedAndTheLibraryStaysLoaded) {
    RealBindingAfterwards restore;
    TPipSetupEnv env = DefaultPipSetupEnv();
    const auto real = env.GetProcAddress;
    env.GetProcAddress = [real](void* lib, const char* name) -> void* {
        const QByteArray n(name);
        // The names include the stdcall suffix with the size of the arguments, and the comparison
        // has to match it. Other entries are looked up as usual.
        return n == "_cOpNeon@4" || n == "_cEXIF_GetGamma@8" ? nullptr : real(lib, name);
    };
    ReinitialisePipDLL(env);
    EXPECT_TRUE(PipLoaded());
    EXPECT_EQ(PipLoadErrors(), QStringLiteral("Error finding: _cOpNeon@4  in PolyimagePro.dll\r\n"
                                              "Error finding: _cEXIF_GetGamma@8  in PolyimagePro.dll\r\n"));
    // A missing entry throws when it is called; it is not called through a null pointer.
    EXPECT_THROW(PIP_CALL(OpNeon)(1), std::exception);
}

TEST(PipDLLTest, UserCommentCarriesItsCharacterCodeHeader) {
    const PipInt exif = PIP_CALL(NewEXIF)();
    UpdateExifUserComment(exif, QStringLiteral("abc"));
    PipBytes* bytes = nullptr;
    PIP_CALL(EXIF_GetUserComment)(exif, &bytes);
    const QByteArray raw = TakePipBytes(bytes);
    // Eight bytes of character code plus the three letters.
    EXPECT_EQ(raw.size(), 11);
    // The length is given because the zero bytes would otherwise end the literal after ASCII.
    EXPECT_TRUE(raw.startsWith(QByteArray("ASCII\0\0\0", 8)));
    QString text;
    GetExifUserComment(exif, text);
    EXPECT_EQ(text, QStringLiteral("abc"));

    // Eight bytes of header and two characters of two bytes each make 12.
    const QByteArray unicode("UNICODE\0a\0b\0", 12);
    PIP_CALL(EXIF_PutUserComment)(exif, reinterpret_cast<const uint8_t*>(unicode.constData()), 12);
    GetExifUserComment(exif, text);
    // The variable still held abc, so this also shows that an unread comment clears the old text.
    EXPECT_TRUE(text.isEmpty());
    PIP_CALL(DestroyEXIF)(exif);
}

TEST(PipDLLTest, XmpPacketIsCutAtAZeroByte) {
    const qint32 session = NewPipSession();
    SetImageBoxXMP(session, QStringLiteral("<x>1</x>") + QChar(0) + QStringLiteral("tail"));
    QString text;
    GetImageBoxXMP(session, text);
    EXPECT_EQ(text, QStringLiteral("<x>1</x>"));
    DestroyPipSession(session);
}

TEST(PipDLLTest, SessionZeroIsRefusedByTheLoaders) {
    try {
        LoadPipSession(0, QStringLiteral("x.jpg"), false, false, false);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "LoadPipSession: Unable to perform PIP function. (Session not initialized).");
    }
}
