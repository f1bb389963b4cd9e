/*
 * Turns the text of a hive into sections of lines and back, and answers and edits by key path and
 * value name. Parse splits the bytes into lines and keeps as raw text whatever is not a
 * well-formed value, so Serialize can write it back in its place. Lookups go through FindSection,
 * which expects a normalized path; the public methods normalize what they are given. The first
 * section has no header and stands for the root, with the lines before any key.
 */
#include "platform/registry/RegistryFile.h"

#include <QList>

#include <algorithm>
#include <optional>

namespace {

const QByteArray kFileHeader = "; Ambrelis settings: one section per key, typed values as in .reg files.\n";

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Tells whether key lies somewhere below parent, never for the key itself. The separator check
// keeps siblings apart: "A" is a parent of "A\B" but not of "AB". The empty root is the parent of
// every named key.
bool IsKeyPrefix(const QString& parent, const QString& key) {
    if (parent.isEmpty()) {
        return !key.isEmpty();
    }
    return key.size() > parent.size() && key.at(parent.size()) == QLatin1Char('\\') &&
           SameName(key.left(parent.size()), parent);
}

// Escapes byte by byte over the UTF-8 form, so one value always stays on one line: a line break
// becomes \x0a and a quote becomes \". Bytes from 0x80 up pass unchanged.
QByteArray EscapeText(const QString& text) {
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size() + 2);
    for (const char c : utf8) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
        // character.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    return '"' + out + '"';
}

// Reads a quoted token starting at pos (which holds the opening quote); pos ends after it.
std::optional<QString> ReadQuoted(const QByteArray& line, qsizetype& pos) {
    // The bytes are decoded only at the closing quote, since \x escapes may spell the single bytes
    // of one UTF-8 character.
    QByteArray out;
    for (++pos; pos < line.size(); ++pos) {
        const char c = line.at(pos);
        if (c == '"') {
            ++pos;
            return QString::fromUtf8(out);
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++pos >= line.size()) {
            return std::nullopt;
        }
        const char e = line.at(pos);
        if (e == '\\' || e == '"') {
            // Both hex digits must lie within the line; a shorter or unknown escape rejects the
            // whole token, and Parse then keeps the line as raw text.
            out += e;
        } else if (e == 'x' && pos + 2 < line.size()) {
            bool ok = false;
            const int v = line.mid(pos + 1, 2).toInt(&ok, 16);
            if (!ok) {
                return std::nullopt;
            }
            out += static_cast<char>(v);
            pos += 2;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<RegistryValue> ParseData(const QByteArray& text) {
    const QByteArray data = text.trimmed();
    if (data.startsWith('"')) {
        qsizetype pos = 0;
        const auto s = ReadQuoted(data, pos);
        // Text after the closing quote makes the data invalid rather than being dropped unnoticed.
        if (!s || pos != data.size()) {
            return std::nullopt;
        }
        return RegistryValue::FromString(*s);
    }
    if (data.startsWith("dword:")) {
        bool ok = false;
        const QByteArray digits = data.mid(6).trimmed();
        const quint32 v = digits.toUInt(&ok, 16);
        // At most eight digits are taken, so 000000001 is refused although its number would fit.
        if (!ok || digits.size() > 8) {
            return std::nullopt;
        }
        // The 32 bits are kept as they are: dword:ffffffff reads as -1, and FormatData turns -1
        // back into ffffffff.
        return RegistryValue::FromInteger(static_cast<qint32>(v));
    }
    if (data.startsWith("hex:")) {
        QByteArray bytes;
        const QByteArray list = data.mid(4).trimmed();
        // An empty list is a valid empty binary value, but an empty part is not: 01,,00 fails in
        // toUInt.
        if (!list.isEmpty()) {
            for (const QByteArray& part : list.split(',')) {
                bool ok = false;
                const QByteArray digits = part.trimmed();
                const uint v = digits.toUInt(&ok, 16);
                if (!ok || digits.size() > 2) {
                    return std::nullopt;
                }
                bytes += static_cast<char>(v);
            }
        }
        return RegistryValue::FromBinary(bytes);
    }
    return std::nullopt;
}

QByteArray FormatData(const RegistryValue& value) {
    switch (value.Type) {
    case RegistryDataType::String:
        return EscapeText(value.Text);
    case RegistryDataType::Integer:
        // The cast to unsigned keeps a minus sign out of the text; 42 gives dword:0000002a.
        return "dword:" + QByteArray::number(static_cast<quint32>(value.Integer), 16).rightJustified(8, '0');
    case RegistryDataType::Binary:
        return "hex:" + value.Data.toHex(',');
    }
    return {};
}

} // namespace

RegistryValue RegistryValue::FromString(const QString& text) {
    RegistryValue v;
    v.Type = RegistryDataType::String;
    v.Text = text;
    return v;
}

RegistryValue RegistryValue::FromInteger(qint32 value) {
    RegistryValue v;
    v.Type = RegistryDataType::Integer;
    v.Integer = value;
    return v;
}

RegistryValue RegistryValue::FromBinary(const QByteArray& data) {
    RegistryValue v;
    v.Type = RegistryDataType::Binary;
    v.Data = data;
    return v;
}

bool RegistryValue::operator==(const RegistryValue& other) const {
    // The fields that a type does not use count too; the From functions leave them at their
    // defaults, so equal values compare equal.
    return Type == other.Type && Text == other.Text && Integer == other.Integer && Data == other.Data;
}

QString RegistryFile::NormalizeKey(const QString& key) {
    return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

bool RegistryFile::IsValidKey(const QString& normalizedKey) {
    return std::none_of(normalizedKey.begin(), normalizedKey.end(),
                        [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

RegistryFile RegistryFile::Parse(const QByteArray& bytes) {
    RegistryFile file;
    // Lines before the first header need a section to go to, so back() below is valid from the
    // start.
    file.FSections.push_back(Section{QString(), false, {}});
    for (QByteArray raw : bytes.split('\n')) {
        // The carriage return is not kept in Raw, so a file with CRLF line ends is written back
        // with LF.
        if (raw.endsWith('\r')) {
            raw.chop(1);
        }
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            const QString key = NormalizeKey(QString::fromUtf8(line.mid(1, line.size() - 2)));
            file.FSections.push_back(Section{key, true, {}});
            continue;
        }
        Line entry;
        // Raw keeps the indentation that the trimmed line has lost; it is what gets written back
        // if this turns out not to be a value.
        entry.Raw = raw;
        qsizetype pos = 0;
        std::optional<QString> name;
        if (line.startsWith('@')) {
            name = QString();
            pos = 1;
        } else if (line.startsWith('"')) {
            name = ReadQuoted(line, pos);
        }
        // The search starts after the closing quote, so an equals sign inside the name does not
        // split it: in "a=b"="c" pos is 5, and the sign found is the one at 5.
        const qsizetype eq = name ? line.indexOf('=', pos) : -1;
        if (eq >= 0 && line.mid(pos, eq - pos).trimmed().isEmpty()) {
            if (const auto value = ParseData(line.mid(eq + 1))) {
                entry.IsValue = true;
                entry.Name = *name;
                entry.Value = *value;
            }
        }
        file.FSections.back().Lines.push_back(std::move(entry));
    }
    // split() leaves one empty piece after the final line break: do not keep it as a line.
    auto& last = file.FSections.back().Lines;
    // If it stayed, each load and save would add a blank line at the end.
    if (!last.empty() && !last.back().IsValue && last.back().Raw.isEmpty()) {
        last.pop_back();
    }
    return file;
}

QByteArray RegistryFile::Serialize() const {
    QByteArray out;
    // Once written, the header comment is read back as a line of the first section, so it is not
    // added a second time.
    const bool hasPreamble = !FSections.empty() && !FSections.front().Lines.empty();
    if (!hasPreamble) {
        out += kFileHeader;
    }
    for (const Section& section : FSections) {
        if (section.HasHeader) {
            // One blank line goes before a section, unless the lines already written end with one;
            // repeated saves therefore do not spread the file.
            if (!out.isEmpty() && !out.endsWith("\n\n")) {
                out += '\n';
            }
            out += '[' + section.Key.toUtf8() + "]\n";
        }
        for (const Line& line : section.Lines) {
            if (!line.IsValue) {
                out += line.Raw + '\n';
                continue;
            }
            // Values are written from their typed form, not from Raw: dword:2A comes back as
            // dword:0000002a.
            out += (line.Name.isEmpty() ? QByteArray("@") : EscapeText(line.Name)) + '=' +
                   FormatData(line.Value) + '\n';
        }
    }
    return out;
}

const RegistryFile::Section* RegistryFile::FindSection(const QString& normalizedKey) const {
    // When a key has several sections, the first in file order is the one found.
    for (const Section& s : FSections) {
        if ((s.HasHeader || normalizedKey.isEmpty()) && SameName(s.Key, normalizedKey)) {
            return &s;
        }
    }
    return nullptr;
}

RegistryFile::Section* RegistryFile::FindSection(const QString& normalizedKey) {
    return const_cast<Section*>(std::as_const(*this).FindSection(normalizedKey));
}

// The reference points into FSections and is valid only until a section is added or removed.
RegistryFile::Section& RegistryFile::EnsureSection(const QString& normalizedKey) {
    // A file that was never parsed has no root section yet. It must come first, because without a
    // header its lines belong to no key only at the top of the text.
    if (FSections.empty()) {
        FSections.push_back(Section{QString(), false, {}});
    }
    if (Section* s = FindSection(normalizedKey)) {
        return *s;
    }
    // Windows creates every missing parent with the key; write them out so they list.
    const qsizetype cut = normalizedKey.lastIndexOf(QLatin1Char('\\'));
    if (cut > 0) {
        // Parents come first: for A\B\C this adds A, then A\B, then the key itself, skipping those
        // that exist. The returned reference is not kept, as the push_back below may move the
        // sections.
        EnsureSection(normalizedKey.left(cut));
    }
    FSections.push_back(Section{normalizedKey, true, {}});
    return FSections.back();
}

bool RegistryFile::HasKey(const QString& key) const {
    const QString k = NormalizeKey(key);
    if (k.isEmpty() || FindSection(k)) {
        return true;
    }
    // A file with only [A\B] has no section for A, yet A exists as its parent.
    return std::any_of(FSections.begin(), FSections.end(),
                       [&](const Section& s) { return s.HasHeader && IsKeyPrefix(k, s.Key); });
}

const RegistryValue* RegistryFile::FindValue(const QString& key, const QString& name) const {
    const Section* s = FindSection(NormalizeKey(key));
    if (!s) {
        return nullptr;
    }
    for (const Line& line : s->Lines) {
        if (line.IsValue && SameName(line.Name, name)) {
            return &line.Value;
        }
    }
    return nullptr;
}

QStringList RegistryFile::SubKeyNames(const QString& key) const {
    const QString k = NormalizeKey(key);
    QStringList names;
    for (const Section& s : FSections) {
        if (!s.HasHeader || !IsKeyPrefix(k, s.Key)) {
            continue;
        }
        // The extra 1 skips the separator after the parent; below the root there is none to skip.
        const QString rest = k.isEmpty() ? s.Key : s.Key.mid(k.size() + 1);
        const QString child = rest.section(QLatin1Char('\\'), 0, 0);
        // Deeper keys yield their first part only, and once: below A, the sections A\B\C and A\b
        // together list just B.
        if (!names.contains(child, Qt::CaseInsensitive)) {
            names << child;
        }
    }
    return names;
}

QStringList RegistryFile::ValueNames(const QString& key) const {
    QStringList names;
    if (const Section* s = FindSection(NormalizeKey(key))) {
        for (const Line& line : s->Lines) {
            if (line.IsValue) {
                names << line.Name;
            }
        }
    }
    return names;
}

bool RegistryFile::CreateKey(const QString& key) {
    const QString k = NormalizeKey(key);
    // A key known only as the parent of others has no section, so it still gets one here and
    // counts as a change.
    if (k.isEmpty() || FindSection(k)) {
        return false;
    }
    EnsureSection(k);
    return true;
}

bool RegistryFile::SetValue(const QString& key, const QString& name, const RegistryValue& value) {
    Section& s = EnsureSection(NormalizeKey(key));
    for (Line& line : s.Lines) {
        if (line.IsValue && SameName(line.Name, name)) {
            // An equal value reports no change, which lets the caller skip writing the file. A
            // section created just above has no lines, so its creation is never reported as no
            // change.
            if (line.Value == value) {
                return false;
            }
            line.Value = value;
            return true;
        }
    }
    Line line;
    line.IsValue = true;
    line.Name = name;
    line.Value = value;
    // Keep a section's trailing blank or comment lines after its values.
    auto at = s.Lines.end();
    // With a value line followed by one blank line, the new value goes between them, and the gap
    // before the next section stays.
    while (at != s.Lines.begin() && !(at - 1)->IsValue && (at - 1)->Raw.trimmed().isEmpty()) {
        --at;
    }
    s.Lines.insert(at, std::move(line));
    return true;
}

bool RegistryFile::RemoveValue(const QString& key, const QString& name) {
    Section* s = FindSection(NormalizeKey(key));
    if (!s) {
        return false;
    }
    const auto before = s->Lines.size();
    // Every line with that name goes: if a duplicate stayed, FindValue would find it next.
    std::erase_if(s->Lines, [&](const Line& line) { return line.IsValue && SameName(line.Name, name); });
    return s->Lines.size() != before;
}

bool RegistryFile::RemoveKey(const QString& key) {
    const QString k = NormalizeKey(key);
    // The root cannot be removed, as every key lies below it.
    if (k.isEmpty()) {
        return false;
    }
    const auto before = FSections.size();
    std::erase_if(FSections, [&](const Section& s) {
        // Keys below go too: removing A takes A\B along but leaves AB. The section without a
        // header always stays.
        return s.HasHeader && (SameName(s.Key, k) || IsKeyPrefix(k, s.Key));
    });
    return FSections.size() != before;
}
