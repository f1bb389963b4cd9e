#pragma once
// One registry hive held as text: a section per key path and typed values written as in .reg
// files ("Name"="text", "Name"=dword:0000002a, "Name"=hex:01,00; @ is the unnamed value).
// Key paths and value names compare without case, as the registry does, and keep the case
// they were created with. Lines the parser does not understand are kept and written back.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

enum class RegistryDataType { String, Integer, Binary };

struct RegistryValue {
    RegistryDataType Type = RegistryDataType::String;
    QString Text;
    qint32 Integer = 0;
    QByteArray Data;

    static RegistryValue FromString(const QString& text);
    static RegistryValue FromInteger(qint32 value);
    static RegistryValue FromBinary(const QByteArray& data);
    bool operator==(const RegistryValue& other) const;
};

class RegistryFile {
public:
    static RegistryFile Parse(const QByteArray& bytes);
    QByteArray Serialize() const;

    // Key paths: parts separated by "\", leading, trailing and doubled separators ignored.
    static QString NormalizeKey(const QString& key);
    // A key name must not hold control characters: they would break the file's lines.
    static bool IsValidKey(const QString& normalizedKey);

    // True for the root, for a key with a section and for the parents of such keys.
    bool HasKey(const QString& key) const;
    const RegistryValue* FindValue(const QString& key, const QString& name) const;
    QStringList SubKeyNames(const QString& key) const;
    QStringList ValueNames(const QString& key) const;

    // The editors create missing keys with their parents and report whether anything changed.
    bool CreateKey(const QString& key);
    bool SetValue(const QString& key, const QString& name, const RegistryValue& value);
    bool RemoveValue(const QString& key, const QString& name);
    bool RemoveKey(const QString& key);

private:
    struct Line {
        bool IsValue = false;
        QString Name;
        RegistryValue Value;
        QByteArray Raw;
    };
    struct Section {
        QString Key;
        bool HasHeader = true;
        std::vector<Line> Lines;
    };

    Section* FindSection(const QString& normalizedKey);
    const Section* FindSection(const QString& normalizedKey) const;
    Section& EnsureSection(const QString& normalizedKey);

    std::vector<Section> FSections;
};
