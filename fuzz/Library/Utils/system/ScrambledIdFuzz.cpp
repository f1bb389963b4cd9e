// Fuzz target of the legacy scrambler that stored ids and passwords: any stored text reads back
// without harm, and what it scrambles unscrambles to the same bytes.
#include "Library/Utils/system/LibEncrypt.h"
#include "common/FuzzCheck.h"
#include "common/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);
    UnscrambleText(text, QString::fromLatin1(ScramblerBuiltInKey));
    DecodeUnscrambledBytes(UnscrambleBytes(text, QByteArray(ScramblerBuiltInKey)));
    const qsizetype half = bytes.size() / 2;
    const QByteArray key = bytes.left(half);
    const QByteArray plain = bytes.mid(half);
    // A plain text never holds a 0 byte: the scrambler's arithmetic (mod 255) reads it as 255.
    if (!key.isEmpty() && !plain.contains('\0')) {
        const QString scrambled = ScrambleBytes(plain, key, quint8(size));
        FuzzCheck(scrambled.size() == 2 + 2 * plain.size(), "scrambled text of the wrong length", data, size);
        FuzzCheck(UnscrambleBytes(scrambled, key) == plain, "scrambled bytes do not read back", data, size);
    }
    return 0;
}

std::vector<std::string> FuzzSeeds() {
    return {"3F0A1B2C3D", "", "ZZ", "0", "A1B2C3D4E5F60718", "wulkostrsecret-id-1234", "00FF00FF00FF"};
}

std::vector<std::string> FuzzDictionary() {
    return {"00", "FF", "A", "Z", "0", "9", "\xC3\xA9", "\xE9", std::string(1, '\0')};
}
