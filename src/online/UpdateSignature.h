#pragma once
// Downloaded updates are run only when signed by the publisher. Signatures are minisign's
// detached format: Ed25519 over the BLAKE2b-512 hash of the file ("ED"), with a trusted comment
// signed as well. The publisher's public key is built in (CMake AMBRELIS_UPDATE_PUBLIC_KEY).
#include <QByteArray>
#include <QString>

// The key updates are checked against: the build's, unless SetUpdatePublicKey named another.
QByteArray UpdatePublicKey();
// Replaces the key (minisign's base64 public key line); empty restores the build's.
void SetUpdatePublicKey(const QByteArray& base64Key);

// Checks the file against the text of its ".minisig" file. Empty when the signature is good,
// otherwise why not. The file is hashed in blocks, so its size does not matter.
QString VerifyUpdateSignature(const QString& fileName, const QByteArray& signatureText,
                              const QByteArray& base64PublicKey = UpdatePublicKey());

// The version the publisher signed with the update: the "version:" field of the signature's
// trusted comment (fields apart by tabs, as minisign writes them); empty when it names none.
QString SignedUpdateVersion(const QByteArray& signatureText);
// Empty when the signed version is newer than the running one, otherwise why the update is
// refused: an older signed build must never replace a newer one. Call it once
// VerifyUpdateSignature has accepted the signature, which binds the trusted comment.
QString UpdateVersionRefusal(const QByteArray& signatureText, const QString& runningVersion);
