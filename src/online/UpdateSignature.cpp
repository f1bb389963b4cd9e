/*
 * Decides whether an update file may be accepted, using a detached signature in the minisign
 * layout and libsodium. VerifyUpdateSignature checks the key, the four lines of the signature
 * text, the file's hash and finally the trusted comment. UpdateVersionRefusal then reads the
 * version from that comment and compares it with the running one. Both return an empty string for
 * acceptance and otherwise the reason to show.
 */
#include "online/UpdateSignature.h"

#include "Library/Utils/core/LibUtilsNumbers.h"

#include <QFile>
#include <QList>

#include <sodium.h>

#include <array>
#include <cstring>

namespace {

#ifndef AMBRELIS_UPDATE_PUBLIC_KEY
#define AMBRELIS_UPDATE_PUBLIC_KEY ""
#endif

QByteArray& KeyOverride() {
    static QByteArray key;
    return key;
}

constexpr int kKeyIdLen = 8;
constexpr qint64 kHashBlock = 1 << 20;

// A base64 line decoded only when it is exactly the expected length.
bool DecodeExact(const QByteArray& line, int length, QByteArray& out) {
    // Trimming removes the carriage return of a CRLF file. A foreign character makes decoding fail
    // instead of being skipped, and out changes only on success.
    auto result = QByteArray::fromBase64Encoding(line.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result || result.decoded.size() != length) {
        return false;
    }
    out = result.decoded;
    return true;
}

bool HashFile(const QString& fileName, std::array<unsigned char, crypto_generichash_BYTES_MAX>& hash) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    crypto_generichash_state state;
    // This is BLAKE2b with the full 64-byte output and no key. The file is fed in blocks of 1 MiB,
    // so its size does not matter for memory.
    crypto_generichash_init(&state, nullptr, 0, hash.size());
    QByteArray block(kHashBlock, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(block.data(), block.size());
        // A read error must not pass for the end of the file, or the hash would cover only part of
        // it.
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(block.constData()), n);
    }
    crypto_generichash_final(&state, hash.data(), hash.size());
    return true;
}

} // namespace

QByteArray UpdatePublicKey() {
    // A key set at run time goes before the built-in one; setting an empty key returns to the
    // built-in one.
    return KeyOverride().isEmpty() ? QByteArray(AMBRELIS_UPDATE_PUBLIC_KEY) : KeyOverride();
}

void SetUpdatePublicKey(const QByteArray& base64Key) {
    KeyOverride() = base64Key.trimmed();
}

QString VerifyUpdateSignature(const QString& fileName, const QByteArray& signatureText,
                              const QByteArray& base64PublicKey) {
    // libsodium returns 1 when it is already started, so only a negative result is a failure and
    // repeated calls are fine.
    if (sodium_init() < 0) {
        return QStringLiteral("The signature library could not be started.");
    }
    QByteArray key;
    // The key holds 42 bytes: the tag "Ed", 8 bytes of key id and the 32-byte Ed25519 key.
    if (!DecodeExact(base64PublicKey, 2 + kKeyIdLen + crypto_sign_PUBLICKEYBYTES, key) ||
        !key.startsWith("Ed")) {
        return QStringLiteral("No valid public key for updates.");
    }
    // untrusted comment, signature, trusted comment, global signature
    const QList<QByteArray> lines = signatureText.split('\n');
    if (lines.size() < 4 || !lines[0].startsWith("untrusted comment:") ||
        !lines[2].startsWith("trusted comment: ")) {
        return QStringLiteral("The update's signature file is not valid.");
    }
    QByteArray sig, globalSig;
    if (!DecodeExact(lines[1], 2 + kKeyIdLen + crypto_sign_BYTES, sig) ||
        !DecodeExact(lines[3], crypto_sign_BYTES, globalSig)) {
        return QStringLiteral("The update's signature file is not valid.");
    }
    // "ED" marks a signature over the file's hash, the only kind checked here. The key's own tag
    // is "Ed", so the difference in case is intended.
    if (!sig.startsWith("ED")) {
        return QStringLiteral("The update's signature uses an algorithm that is not accepted.");
    }
    // The id only gives a clearer message for a wrong key. A matching id proves nothing; the
    // signature check below decides.
    if (std::memcmp(sig.constData() + 2, key.constData() + 2, kKeyIdLen) != 0) {
        return QStringLiteral("The update was signed with another key.");
    }
    const auto* pk = reinterpret_cast<const unsigned char*>(key.constData() + 2 + kKeyIdLen);
    const auto* sigBytes = reinterpret_cast<const unsigned char*>(sig.constData() + 2 + kKeyIdLen);
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    if (!HashFile(fileName, hash)) {
        return "Unable to read " + fileName;
    }
    if (crypto_sign_verify_detached(sigBytes, hash.data(), hash.size(), pk) != 0) {
        return QStringLiteral("The update's signature does not match the file.");
    }
    // The trusted comment is bound to the signature: signature bytes followed by its text.
    QByteArray trusted = lines[2].mid(int(std::strlen("trusted comment: ")));
    // Only the line ending is dropped. Other trailing blanks belong to the signed text and must
    // stay, or the check fails.
    if (trusted.endsWith('\r')) {
        trusted.chop(1);
    }
    // The 64 signature bytes go in without the tag and key id, followed by the comment's text
    // without its prefix.
    const QByteArray signedComment = sig.mid(2 + kKeyIdLen) + trusted;
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(globalSig.constData()),
                                    reinterpret_cast<const unsigned char*>(signedComment.constData()),
                                    signedComment.size(), pk) != 0) {
        return QStringLiteral("The update's trusted comment does not match its signature.");
    }
    return QString();
}

// This does not check the signature itself, so call VerifyUpdateSignature on the same text first.
QString SignedUpdateVersion(const QByteArray& signatureText) {
    const QList<QByteArray> lines = signatureText.split('\n');
    const QByteArray prefix = "trusted comment: ";
    if (lines.size() < 3 || !lines[2].startsWith(prefix)) {
        return {};
    }
    // Fields are separated by tabs and the first match counts: "file:a<tab>version:2.3.1" gives
    // "2.3.1".
    for (const QByteArray& field : lines[2].mid(prefix.size()).trimmed().split('\t')) {
        if (field.startsWith("version:")) {
            return QString::fromUtf8(field.mid(8)).trimmed();
        }
    }
    return {};
}

QString UpdateVersionRefusal(const QByteArray& signatureText, const QString& runningVersion) {
    const QString version = SignedUpdateVersion(signatureText);
    if (version.isEmpty()) {
        return QStringLiteral("The update's signature names no version.");
    }
    // An equal version is refused as well as an older one, so a valid signature alone does not
    // allow a step back.
    if (CompareVersionStrings(version, runningVersion, 4) <= 0) {
        return "The update is version " + version + ", not newer than this version (" + runningVersion + ").";
    }
    return {};
}
