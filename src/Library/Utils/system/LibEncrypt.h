#pragma once
// The reversible string scrambler that older releases used for stored passwords. It is no
// protection: new secrets go to the secret store (platform/secrets). It stays to read the
// values written before, and for peers that still expect the scrambled form.
//
// Scrambled text: two upper-case hex digits of a random start value, then two per byte of
// the plain text (UTF-8), so n bytes give 2 + 2n characters.
#include <QByteArray>
#include <QString>

QString ScrambleText(const QString& text, const QString& key);
QString UnscrambleText(const QString& text, const QString& key);
QString ScrambleTextWithDefaultKey(const QString& text);
QString UnscrambleTextWithDefaultKey(const QString& text);

// The key used when none is given: the setting "ScrambleKey" under the program's registry
// key, or the key of older releases when the setting is absent or empty.
QString ScramblerDefaultKey();
inline constexpr const char* ScramblerBuiltInKey = "wulkostr";
inline constexpr const char* ScramblerKeySetting = "ScrambleKey";

// The byte level, with the start value given (tests, and callers that need stable output).
QString ScrambleBytes(const QByteArray& plain, const QByteArray& key, quint8 start);
QByteArray UnscrambleBytes(const QString& scrambled, const QByteArray& key);

// Text from unscrambled bytes: UTF-8 when they are valid UTF-8, else the Windows code page
// 1252 that older releases wrote.
QString DecodeUnscrambledBytes(const QByteArray& bytes);
