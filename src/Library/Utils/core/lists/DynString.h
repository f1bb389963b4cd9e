#pragma once
// TString: a growable byte buffer for building and cutting large texts (the XML writer and
// parser). The bytes are always followed by a zero byte; the owner of a TString owns its bytes.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>

class TString {
public:
    // A capacity of 0 or less means 100.
    explicit TString(qint32 initialCapacity = 100);
    TString(const TString&) = delete;
    TString& operator=(const TString&) = delete;

    // Makes room for n more bytes: when Length + n reaches Capacity, the capacity becomes
    // Capacity + n + GrowStep.
    void Grow(qint32 n);
    void AddChar(char c);
    // For callers that sized the buffer themselves; still never writes past the end.
    void AddCharUnchecked(char c) {
        if (FLength + 1 >= FCapacity) {
            Grow(1);
        }
        FData[FLength++] = c;
        FData[FLength] = 0;
    }
    void Add(QByteArrayView bytes);
    void Add(const QByteArray& bytes) { Add(QByteArrayView(bytes)); }
    void Add(const char* zeroTerminated) { AddPChar(zeroTerminated); }
    // Adds the text as UTF-8.
    void Add(const QString& text);
    void AddPChar(const char* zeroTerminated);
    template <class List> void AddStrings(const List& texts) {
        for (const auto& t : texts) {
            Add(t);
        }
    }
    void Clear();
    // 1-based; 0 beyond Length.
    char CharAt(qint32 position) const;
    // The bytes up to the first zero byte, decoded from UTF-8.
    QString AsString() const;
    // The bytes up to the first zero byte.
    QByteArray AsBytes() const;
    // All Length bytes, zero bytes included.
    QByteArrayView View() const { return QByteArrayView(FData.get(), FLength); }
    bool EndsWith(char c) const { return FLength > 0 && FData[FLength - 1] == c; }
    // Does nothing: kept for callers written against the original interface.
    void CheckBuffer() const {}

    qint32 Capacity() const { return FCapacity; }
    qint32 Length() const { return FLength; }
    qint32 GrowStep = 100;

private:
    void Reallocate(qint64 newCapacity);
    std::unique_ptr<char[]> FData;
    qint32 FCapacity = 0;
    qint32 FLength = 0;
};
