/*
 * Follows one secret from its key to a stored reference and back, next to the older scrambled
 * form, which must still read. The steps share one key and their order matters, since the last
 * save empties the entry made by the first.
 */
#include "Library/Utils/library/LibrarySecrets.h"

#include "Library/Utils/DbTestSupport.h"
#include "Library/Utils/system/LibEncrypt.h"

#include <gtest/gtest.h>

namespace {

TEST(LibrarySecrets, ColumnsHoldAReferenceAndOlderScrambledValuesStillRead) {
    const TGUID library = ParseGuid("{11111111-2222-3333-4444-555555555555}");
    const QString key = LibrarySecretKey(library, "users.password", "{user}");
    // The GUID enters the key without braces or dashes, while the user part is kept exactly as
    // given.
    EXPECT_EQ(key, "ambrelis/library/11111111222233334444555555555555/users.password/{user}");

    const QString stored = StoreLibrarySecret(key, "pa55word");
    EXPECT_TRUE(IsLibrarySecretReference(stored));
    EXPECT_FALSE(stored.contains("pa55word"));
    EXPECT_EQ(ReadLibrarySecret(stored), "pa55word");

    const QString legacy = ScrambleTextWithDefaultKey("from Windows");
    EXPECT_FALSE(IsLibrarySecretReference(legacy));
    EXPECT_EQ(ReadLibrarySecret(legacy), "from Windows");
    EXPECT_TRUE(ReadLibrarySecret("").isEmpty());

    // Another computer's reference: its store is not here.
    EXPECT_TRUE(ReadLibrarySecret("secret:ambrelis/library/other/users.password/x").isEmpty());

    // Saving an empty text gives an empty column value and also clears the entry, so the earlier
    // reference now reads as empty.
    EXPECT_TRUE(StoreLibrarySecret(key, "").isEmpty());
    EXPECT_TRUE(ReadLibrarySecret(stored).isEmpty());
}

} // namespace
