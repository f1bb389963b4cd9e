/*
 * Checks TFilterCriteria and the name lookups for its enumerations, entirely in memory. Most cases
 * build a criterion from a field type, an operation and text operands, then read those operands
 * back as sizes, dates, numbers or lists. The same operands also feed the description, the
 * validation message and the saved text form. Several cases change an operand between two reads,
 * because a criterion keeps converted values that must follow such a change.
 */
#include "Library/Utils/filters/FilterCriteria.h"

#include "common/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

const TGUID kAlbum = ParseGuid("{AAAAAAAA-0000-0000-0000-000000000001}");

// Sets the user's locale for one test.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    // Goes back to the C locale, not to the one set before. QLocale::setDefault acts on the whole
    // process, so without this later tests would read dates and numbers differently.
    ~LocaleScope() { QLocale::setDefault(QLocale::c()); }
};

// Sets type and operation, then appends the operands in order. An empty list gives a criterion
// without operands, which differs from {""}, a criterion with one empty operand.
std::unique_ptr<TFilterCriteria> Make(TFilterFldType type, TFilterOperation operation,
                                      const QStringList& operands) {
    auto criteria = std::make_unique<TFilterCriteria>();
    criteria->FldType = type;
    criteria->Operation = operation;
    for (const QString& operand : operands) {
        criteria->AddOperand(operand);
    }
    return criteria;
}

} // namespace

TEST(FilterCriteria, EnumerationNamesReadBackAndUnknownNamesGiveTheDefaults) {
    for (int i = 0; i < FilterFldTypeCount; ++i) {
        EXPECT_EQ(StrToFilterFldType(FilterFldTypeName(TFilterFldType(i))), i);
    }
    for (int i = 0; i < FilterOperationCount; ++i) {
        EXPECT_EQ(StrToFilterOperation(FilterOperationName(TFilterOperation(i))), i);
    }
    for (int i = 0; i < FilterOperationGroupCount; ++i) {
        EXPECT_EQ(StrToFilterOperationGroup(FilterOperationGroupName(TFilterOperationGroup(i))), i);
    }
    EXPECT_EQ(FilterFldTypeName(fdcPhotoStream), "fdcPhotoStream");
    // Lookup ignores case, while an unknown or empty name gives the default of its enumeration
    // instead of an error.
    EXPECT_EQ(StrToFilterFldType("FDCCAPTION"), fdcCaption);
    EXPECT_EQ(StrToFilterFldType("fdcNoSuchField"), fdcEstimatedDate);
    EXPECT_EQ(StrToFilterOperation(""), fdoIs);
    EXPECT_EQ(StrToFilterOperationGroup("fdgWhatever"), fdgSimpleString);
    // Integers outside the enumeration, negative ones included, also fall back to the default, so
    // a bad stored number still gives a usable value.
    EXPECT_EQ(FilterFldTypeOf(99), fdcEstimatedDate);
    EXPECT_EQ(FilterOperationOf(-1), fdoIs);
    EXPECT_EQ(FilterOperationGroupOf(13), fdgSimpleString);
}

TEST(FilterCriteria, SizesUseTheUnitOfOperandZeroIn64Bits) {
    struct Case {
        QStringList operands;
        qint64 size1, size2;
    };
    // Operand zero selects the unit: "0" multiplies by 1024, "1" by 1024 squared, "2" by 1024
    // cubed. So {"2", "3"} gives 3 * 1073741824 = 3221225472. The 4000 and 8000 row exceeds 32
    // bits, and a missing or unreadable number gives 0.
    const Case cases[] = {
        {{"2", "3"}, 3221225472LL, 0},
        {{"1", "2", "5"}, 2097152, 5242880},
        {{"0", "10", "20"}, 10240, 20480},
        {{"2", "4000", "8000"}, 4000LL << 30, 8000LL << 30},
        {{"1"}, 0, 0},
        {{"1", "x"}, 0, 0},
    };
    for (const Case& c : cases) {
        const auto criteria = Make(fdcFilesize, fdoIs, c.operands);
        EXPECT_EQ(criteria->Size1(), c.size1) << c.operands.join(',').toStdString();
        EXPECT_EQ(criteria->Size2(), c.size2) << c.operands.join(',').toStdString();
    }
}

TEST(FilterCriteria, DateOperandsReadShortDatesIsoDatesAndDayNumbers) {
    // The slashed dates below are readable only with the month-first US short format; the ISO and
    // day-number rows do not depend on it.
    const LocaleScope us(QLocale(QLocale::English, QLocale::UnitedStates));
    const TDateTime july14 = EncodeDate(2023, 7, 14);
    struct Case {
        QString text;
        TDateTime expected;
    };
    const Case cases[] = {
        {"7/14/2023", july14},     // the short date as written now
        {"7/14/23", july14},       // two-digit years of older texts
        {"2023-07-14", july14},    // ISO, readable in any locale
        {"45121", july14},         // a day number
        {"45121.5", july14 + 0.5}, // with its time
        {"", 0},
        {"next tuesday", 0},
        {"14.07.2023", 0}, // another locale's text is not guessed at
    };
    for (const Case& c : cases) {
        // The same text goes into both operands, so Date1 and Date2 must accept the same forms and
        // both give 0 for text they cannot read.
        auto criteria = Make(fdcEstimatedDate, fdoIsInRange, {c.text, c.text});
        EXPECT_DOUBLE_EQ(criteria->Date1(), c.expected) << c.text.toStdString();
        EXPECT_DOUBLE_EQ(criteria->Date2(), c.expected) << c.text.toStdString();
    }
    auto one = Make(fdcEstimatedDate, fdoIs, {"2023-07-14"});
    EXPECT_EQ(one->Date2(), 0);

    // Replaces the US default from here on. The dotted text that gave 0 above now reads as July
    // 14, while the ISO text gives the same day under both locales.
    const LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_DOUBLE_EQ(Make(fdcFiledate, fdoIs, {"14.07.2023"})->Date1(), july14);
    EXPECT_DOUBLE_EQ(Make(fdcFiledate, fdoIs, {"2023-07-14"})->Date1(), july14);
}

TEST(FilterCriteria, DateOperandsAddedAsDayNumbersAndCachedUntilTheyChange) {
    auto criteria = std::make_unique<TFilterCriteria>();
    // AddDAteOperand stores the day number as text: 29 February 2020 is day 43890, and a quarter
    // of a day adds .25.
    criteria->AddDAteOperand(EncodeDate(2020, 2, 29) + 0.25);
    EXPECT_EQ(criteria->GetOperand(0), "43890.25");
    EXPECT_DOUBLE_EQ(criteria->Date1(), 43890.25);
    // Date1 has already been read once, so a cached value that survived this update would still
    // show 43890.25.
    criteria->UpdateOperand(0, "2021-01-01");
    EXPECT_DOUBLE_EQ(criteria->Date1(), EncodeDate(2021, 1, 1));
    // An index past the last operand is ignored; it neither raises nor extends the list.
    criteria->UpdateOperand(5, "ignored");
    EXPECT_EQ(criteria->GetOperandCount(), 1);
}

TEST(FilterCriteria, DescriptionsNameFieldOperationAndOperands) {
    auto albums = Make(fdcAlbum, fdoIs, {});
    albums->AddIdOperand(kAlbum);
    auto groups = Make(fdcGroup, fdoIsNot, {});
    groups->AddIdOperand(kAlbum);
    groups->AddIdOperand(kAlbum);
    EXPECT_EQ(Make(fdcCaption, fdoContains, {"sun"})->Description(), "Caption contains sun");
    EXPECT_EQ(Make(fdcCameraMake, fdoIs, {"Canon"})->Description(), "Camera Make is Canon");
    // Two text operands are listed as stored, including the unit code in operand zero; three of
    // them, as in the keyword case below, are replaced by a count.
    EXPECT_EQ(Make(fdcFilesize, fdoIsInRange, {"1", "2"})->Description(), "Filesize is in range 1,2");
    EXPECT_EQ(Make(fdcKeyword, fdoIs, {"a", "b", "c"})->Description(), "Keyword is Multiple values (3)");
    EXPECT_EQ(Make(fdcRating, fdoIsDefined, {})->Description(), "Rating is defined");
    // No field label is written for this criterion, so the text starts directly with the
    // operation.
    EXPECT_EQ(Make(fdcXMP, fdoIs, {"5"})->Description(), "is 5");
    EXPECT_EQ(albums->Description(), "Albums is 1 value");
    // Id operands are never listed: one gives "1 value" and several give "Multiple values" without
    // a count. The same id added twice counts as several.
    EXPECT_EQ(groups->Description(), "Sub-albums is not Multiple values");
    EXPECT_EQ(Make(fdcAlbumGroup, fdoIsDefined, {})->Description(), "Albums/Groups is defined");
}

// Only id operands satisfy this check, and only "is" and "is not" need them. Testing whether an
// album is defined needs no operand, and a caption criterion without operands is accepted.
TEST(FilterCriteria, AlbumCriteriaWithoutAlbumsAreInvalidForIsAndIsNot) {
    const QString message =
        "You must select at least one album or group when using \"Is In\" or \"Is Not In\".";
    EXPECT_EQ(Make(fdcAlbum, fdoIsNot, {})->GetValidationError(), message);
    EXPECT_EQ(Make(fdcAlbumGroup, fdoIs, {})->GetValidationError(), message);
    EXPECT_EQ(Make(fdcAlbum, fdoIsDefined, {})->GetValidationError(), "");
    EXPECT_EQ(Make(fdcCaption, fdoIs, {})->GetValidationError(), "");
    auto withAlbum = Make(fdcGroup, fdoIs, {});
    withAlbum->AddIdOperand(kAlbum);
    EXPECT_EQ(withAlbum->GetValidationError(), "");
}

TEST(FilterCriteria, SingleOperandAccessorsAndStringLists) {
    auto keywords = Make(fdcKeyword, fdoIs, {"Beach, \"New York\", beach"});
    EXPECT_EQ(keywords->AsUpperString(), "BEACH, \"NEW YORK\", BEACH");
    // The single operand is split at commas, trimmed and upper-cased, and repeats are dropped
    // after that, so "Beach" and "beach" become one entry. Quotes stay part of the entry.
    EXPECT_EQ(keywords->AsStringList(), QStringList({"BEACH", "\"NEW YORK\""}));
    const QStringList* first = &keywords->AsStringList();
    EXPECT_EQ(&keywords->AsStringList(), first); // kept until the operands change
    keywords->UpdateOperand(0, "dog,cat");
    EXPECT_EQ(keywords->AsStringList(), QStringList({"DOG", "CAT"}));
    EXPECT_EQ(Make(fdcFileType, fdoIs, {"a,b, c"})->AsStringList(), QStringList({"A", "B", "C"}));
    // Asking for the list without any operand raises, unlike AsString and AsInteger, which answer
    // with an empty value when the operand count does not suit them.
    EXPECT_THROW(Make(fdcKeyword, fdoIs, {})->AsStringList(), std::exception);

    EXPECT_EQ(Make(fdcRating, fdoIs, {" 4 "})->AsInteger(), 4);
    EXPECT_EQ(Make(fdcRating, fdoIs, {"4", "5"})->AsInteger(), 0);
    auto rating = Make(fdcRating, fdoIs, {"2"});
    EXPECT_EQ(rating->AsInteger(), 2);
    // "3.5" is not a whole number, so AsInteger gives 0 rather than 3, while AsFloat reads it. The
    // earlier AsInteger call makes sure that its old result 2 is not reused.
    rating->UpdateOperand(0, "3.5");
    EXPECT_EQ(rating->AsInteger(), 0);
    EXPECT_DOUBLE_EQ(rating->AsFloat(), 3.5);
    // A second operand turns AsFloat into 0 even though the first still reads as 3.5: these
    // accessors need exactly one operand.
    rating->AddOperand("x");
    EXPECT_EQ(rating->AsFloat(), 0);
    EXPECT_DOUBLE_EQ(Make(fdcXMP, fdoIs, {"2.5"})->AsFloat(), 2.5);
    EXPECT_EQ(Make(fdcCaption, fdoIs, {"a", "b"})->AsString(), "");
    EXPECT_TRUE(Make(fdcCaption, fdoIs, {"Sun"})->HasOperand("SUN"));
    EXPECT_EQ(Make(fdcCaption, fdoIs, {})->GetOperand(3), "");
}

TEST(FilterCriteria, OperandTextKeepsTextOrGuidsByFieldType) {
    auto text = Make(fdcCaption, fdoIs, {"a b", "", "c,d"});
    // Operands holding a space or comma are quoted so that they split back correctly; an empty one
    // between others is written as nothing.
    EXPECT_EQ(text->GetOperandsText(), "\"a b\",,\"c,d\"");
    TFilterCriteria back;
    // FldType has to be set before SetOperandsText, since it decides whether the text is read as
    // plain operands or as GUIDs.
    back.FldType = fdcCaption;
    back.SetOperandsText(text->GetOperandsText());
    EXPECT_EQ(back.Operands, text->Operands);
    EXPECT_EQ(back.UpperOperands, QStringList({"A B", "", "C,D"}));

    TFilterCriteria ids;
    ids.FldType = fdcAlbum;
    ids.AddIdOperand(kAlbum);
    ids.AddIdOperand(kAlbum);
    EXPECT_EQ(ids.GetOperandsText(), GuidToString(kAlbum) + "," + GuidToString(kAlbum));
    TFilterCriteria idsBack;
    idsBack.FldType = fdcAlbum;
    idsBack.SetOperandsText(ids.GetOperandsText());
    EXPECT_EQ(idsBack.GetIdOperandCount(), 2);
    EXPECT_EQ(idsBack.GetOperandCount(), 0);
    EXPECT_EQ(idsBack.GetIDOperand(1), kAlbum);
    // Reading past the last id gives NullGuid, and removing at such an index below does nothing,
    // so only the removal at 0 lowers the count from 2 to 1.
    EXPECT_EQ(idsBack.GetIDOperand(2), NullGuid);
    idsBack.RemoveIdOperand(7);
    idsBack.RemoveIdOperand(0);
    EXPECT_EQ(idsBack.GetIdOperandCount(), 1);

    auto single = Make(fdcCaption, fdoIs, {""});
    // A lone empty operand is written as a pair of quotes, so the text is not blank.
    EXPECT_EQ(single->GetOperandsText(), "\"\"");
}

TEST(FilterCriteria, AssignCopiesEverythingButTheCaches) {
    auto source = Make(fdcKeyword, fdoContains, {"x,y"});
    source->Name = "fdcKeyword";
    source->OperationGroup = fdgKeywords;
    source->AddIdOperand(kAlbum);
    // The target starts with its own operand and, through the AsStringList call, an already built
    // list. After Assign a leftover cache would show as "OLD" in the last check.
    auto copy = Make(fdcCaption, fdoIs, {"old"});
    (void)copy->AsStringList();
    copy->Assign(*source);
    EXPECT_EQ(copy->FldType, fdcKeyword);
    EXPECT_EQ(copy->Operation, fdoContains);
    EXPECT_EQ(copy->Name, "fdcKeyword");
    EXPECT_EQ(copy->OperationGroup, fdgKeywords);
    EXPECT_EQ(copy->Operands, QStringList({"x,y"}));
    EXPECT_EQ(copy->UpperOperands, QStringList({"X,Y"}));
    EXPECT_EQ(copy->GetIdOperandCount(), 1);
    EXPECT_EQ(copy->AsStringList(), QStringList({"X", "Y"}));
}
