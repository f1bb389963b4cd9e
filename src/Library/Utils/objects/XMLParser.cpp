// The reader of the XML document model: the tokenizer that cuts a text into tag entries,
// the pairing of start and end tags, and the building of nodes from the entries.
#include "Library/Utils/core/errors/LazyGuard.h"
#include "Library/Utils/core/lists/DynString.h"
#include "Library/Utils/objects/LibXML.h"

#include <exception>

namespace {

QString Utf8(QByteArrayView bytes) {
    return QString::fromUtf8(bytes);
}

bool StartsWith(QByteArrayView text, const char* prefix) {
    return text.startsWith(QByteArrayView(prefix));
}

bool IsNameEnd(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\0';
}

// Sets the flags, name, attribute text and CDATA text of one entry.
void SetWholeTag(const TXMLTagList& list, TXMLTag& tag) {
    const QByteArrayView text = list.Text(tag);
    tag.IsText = text.isEmpty() || text.at(0) != '<';
    tag.IsCData = text.size() >= 9 && text.first(9).toByteArray().toUpper() == "<![CDATA[";
    if (tag.IsText) {
        tag.InnerStart = 0;
        tag.InnerLen = text.size();
    } else {
        tag.InnerStart = 1;
        tag.InnerLen = text.size() >= 2 ? text.size() - 2 : 0;
    }
    const QByteArrayView inner = list.Inner(tag);
    tag.IsEmpty = !tag.IsText && inner.endsWith('/');
    tag.IsEnd = !tag.IsText && inner.startsWith('/');
    if (tag.IsCData) {
        const QByteArrayView body = text.sliced(9);
        const qsizetype close =
            body.endsWith(QByteArrayView("]]>")) ? body.size() - 3 : body.indexOf(QByteArrayView("]]"));
        tag.CDataStart = 9;
        tag.CDataLen = close < 0 ? body.size() : close;
        return;
    }
    if (tag.IsText) {
        return; // a text has no name; "/" alone is a value, not a broken tag
    }
    qsizetype sep = -1;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (IsNameEnd(inner.at(i))) {
            sep = i;
            break;
        }
    }
    qsizetype nameStart = 0;
    qsizetype nameLen = sep < 0 ? inner.size() : sep;
    if (sep >= 0) {
        tag.AttrStart = tag.InnerStart + sep + 1;
        tag.AttrLen = inner.size() - sep - 1;
        if (tag.IsEmpty && tag.AttrLen > 0) {
            --tag.AttrLen; // the "/" of "<a x='1'/>"
        }
    }
    if (tag.IsEnd && nameLen > 0) {
        ++nameStart;
        --nameLen;
    }
    if (nameLen > 0 && inner.at(nameStart + nameLen - 1) == '/') {
        --nameLen;
    }
    tag.NameStart = tag.InnerStart + nameStart;
    tag.NameLen = nameLen;
    if (nameLen <= 0) {
        throw ECvException("cant find tag name: " + Utf8(inner));
    }
    // No XML name holds these; written back, they would open a quoted or bracketed run and
    // swallow the rest of the document.
    const QByteArrayView name = inner.sliced(nameStart, nameLen);
    for (const char c : name) {
        if (c == '"' || c == '\'' || c == '<' || c == '>' || c == '[' || c == ']' || c == '&') {
            throw ECvException("invalid tag name: " + Utf8(name));
        }
    }
}

} // namespace

void TXMLTagList::Clear() {
    Tags.clear();
    Tags.shrink_to_fit();
    Arena.clear();
    Arena.squeeze();
}

// Cuts the text into entries (tags, texts, CDATA sections). Quoted attribute values and
// bracketed sections ("<![CDATA[...]]>", a DOCTYPE's internal subset) stay whole, so "<" and
// ">" inside them are plain bytes. Processing instructions and the DOCTYPE are dropped, so
// entities are never declared, let alone expanded.
void TXML::CutIntoTags(QByteArrayView text) {
    TagList.Clear();
    TString buf(static_cast<qint32>(qMin<qsizetype>(text.size() + 1, 0x7ffffff0)));
    struct Span {
        qsizetype start, len;
    };
    std::vector<Span> spans;
    qint32 entryStart = 0;
    char quote = 0;
    int depth = 0;
    auto entryEmpty = [&] { return buf.Length() == entryStart; };
    auto entryBegins = [&](const char* prefix) { return StartsWith(buf.View().sliced(entryStart), prefix); };
    auto endEntry = [&] {
        spans.push_back({entryStart, buf.Length() - entryStart});
        entryStart = buf.Length();
    };
    bool inCData = false;
    for (const char c : text) {
        if (inCData) {
            // A CDATA section ends at its "]]>" only; brackets inside it are plain text.
            buf.AddCharUnchecked(c);
            if (c == '>' && buf.View().sliced(entryStart).endsWith(QByteArrayView("]]>")) &&
                buf.Length() - entryStart >= 12) {
                inCData = false;
                endEntry();
            }
            continue;
        }
        if (depth > 0) {
            if (c == '[') {
                ++depth;
            } else if (c == ']') {
                --depth;
            }
            buf.AddCharUnchecked(c);
            if (c == '[' && depth == 2 && buf.Length() - entryStart == 9 &&
                buf.View().sliced(entryStart).toByteArray().toUpper() == "<![CDATA[") {
                inCData = true;
                depth = 0;
            }
            continue;
        }
        if ((c == '\r' || c == '\n') && entryEmpty()) {
            continue;
        }
        if (c == '\t' && quote == 0) {
            continue;
        }
        if (quote != 0) {
            buf.AddCharUnchecked(c);
            if (c == quote) {
                quote = 0;
            }
            continue;
        }
        if (c == '[' && entryBegins("<!")) {
            depth = 1;
            buf.AddCharUnchecked(c);
            continue;
        }
        if ((c == '"' || c == '\'') && entryBegins("<")) {
            quote = c;
            buf.AddCharUnchecked(c);
            continue;
        }
        if (c == '<' && !entryEmpty()) {
            endEntry();
        }
        if (!(c == ' ' && entryEmpty())) {
            buf.AddCharUnchecked(c);
        }
        if (c == '>') {
            endEntry();
        }
    }
    TagList.Arena = QByteArray(buf.View().data(), buf.Length());
    const QByteArrayView arena(TagList.Arena);
    TagList.Tags.reserve(spans.size());
    for (const Span& s : spans) {
        const QByteArrayView entry = arena.sliced(s.start, s.len);
        if (StartsWith(entry, "<?") || StartsWith(entry, "<!DOC")) {
            continue;
        }
        TXMLTag tag;
        tag.Start = s.start;
        tag.Len = s.len;
        tag.Index = TagList.Count();
        LazyCvGuard([&] { return "TXMLTag.SetWholeTag(" + ShortArgText(Utf8(entry)) + ") failed: "; },
                    [&] { SetWholeTag(TagList, tag); });
        TagList.Tags.push_back(tag);
    }
}

void TXML::ParseStringToTags(QByteArrayView utf8) {
    LazyCvGuard([] { return QStringLiteral("TXLM.ParseStringToTags failed: "); },
                [&] {
                    // The pairing runs even when cutting failed, over the entries cut so far.
                    RunFinally([&] { CutIntoTags(utf8); }, [&] { FindEndTags(); });
                });
}

void TXML::FindEndTags() {
    LazyCvGuard([] { return QStringLiteral("TXML.FindEndTags failed: "); },
                [&] {
                    std::vector<int> open;
                    auto& tags = TagList.Tags;
                    for (size_t i = 0; i < tags.size(); ++i) {
                        TXMLTag& t = tags[i];
                        if (t.IsCData || t.IsText) {
                            if (i == 0) {
                                throw ECvException(QStringLiteral("Text found before the first tag"));
                            }
                            TXMLTag& before = tags[i - 1];
                            if (t.IsCData) {
                                before.HasCData = true;
                                before.HasChildren = false;
                            } else {
                                before.HasValue = true;
                            }
                        } else if (t.IsEmpty) {
                            t.Closing = static_cast<int>(i);
                        } else if (t.IsEnd) {
                            // Names are not compared: an end tag closes the innermost open element.
                            if (open.empty()) {
                                continue;
                            }
                            TXMLTag& start = tags[static_cast<size_t>(open.back())];
                            open.pop_back();
                            start.Closing = static_cast<int>(i);
                            start.HasChildren = true;
                            if ((start.HasValue || start.HasCData) &&
                                static_cast<int>(i) == start.Index + 2) {
                                start.HasChildren = false;
                            }
                        } else {
                            open.push_back(static_cast<int>(i));
                        }
                    }
                    if (!open.empty()) {
                        throw ECvException(QStringLiteral("Error finding closing tag"));
                    }
                });
}

void TXMLNode::SetString(const QString& text) {
    LazyCvGuard([&] { return "TXMLNode.SetString(" + ShortArgText(text) + ") failed: "; },
                [&] { SetBytes(text.toUtf8()); });
}

void TXMLNode::SetBytes(QByteArrayView utf8) {
    Clear();
    std::unique_ptr<TXML> scratch;
    TXML* doc = FOwner;
    if (!doc) {
        scratch = std::make_unique<TXML>();
        doc = scratch.get();
    }
    RunFinally(
        [&] {
            doc->ParseStringToTags(utf8);
            if (doc->TagList.Count() > 0) {
                CreateNodes(doc->TagList, 0, 0);
            }
        },
        [&] { doc->TagList.Clear(); });
}

// Builds this node from the entry at index; returns the index of the entry that closes it.
// Recursion is bounded by XmlMaxDepth, since the input may come from any file or server.
int TXMLNode::CreateNodes(const TXMLTagList& tags, int index, int depth) {
    const TXMLTag& tag = tags.Tags[static_cast<size_t>(index)];
    LazyPlainGuard(
        [&] { return "TXMLNode.CreateNodes(" + ShortArgText(Utf8(tags.Inner(tag))) + ") failed: "; },
        [&] { BuildFromTag(tags, tag, depth); });
    return tag.Closing;
}

void TXMLNode::BuildFromTag(const TXMLTagList& tags, const TXMLTag& tag, int depth) {
    if (tag.IsEnd) {
        throw ECvPlainError("error parsing XML at Tag" + Utf8(tags.Text(tag)));
    }
    SetName(Utf8(tags.Name(tag)));
    FAttributes.SetString(Utf8(tags.AttrText(tag)));
    const int count = tags.Count();
    int next = tag.Index + 1;
    if (tag.HasCData && next < count && tags.Tags[static_cast<size_t>(next)].IsCData) {
        SetCData(Utf8(tags.CDataText(tags.Tags[static_cast<size_t>(next)])));
        ++next;
    } else if (tag.HasValue && next < count && tags.Tags[static_cast<size_t>(next)].IsText) {
        QByteArrayView raw = tags.Text(tags.Tags[static_cast<size_t>(next)]);
        if (tag.HasChildren) {
            // A text beside child elements is written on a line of its own: the line break and
            // the indentation that follow it belong to the layout, not to the text.
            while (!raw.isEmpty() && (raw.back() == ' ' || raw.back() == '\r' || raw.back() == '\n')) {
                raw.chop(1);
            }
        }
        const QString text = Utf8(raw);
        if (DecodeOnSet()) {
            SetValue(text);
        } else {
            // The input already holds the escaped form that a default document keeps.
            FValue = text;
            FCData.clear();
        }
        ++next;
    }
    if (!tag.HasChildren) {
        return;
    }
    try {
        int i = next;
        while (i < tag.Closing) {
            const TXMLTag& t = tags.Tags[static_cast<size_t>(i)];
            if (t.IsText || t.IsCData) {
                throw ECvPlainError("Unexpected text in element " + FName + ": " +
                                    ShortArgText(Utf8(tags.Text(t))));
            }
            if (t.IsEnd) {
                throw ECvPlainError("error parsing XML at Tag" + Utf8(tags.Text(t)));
            }
            if (t.Closing < 0) {
                throw TXMLException("Cant find closing tag for tag: " + Utf8(tags.Inner(t)));
            }
            if (depth + 1 >= XmlMaxDepth) {
                throw ECvPlainError("XML nested deeper than " + QString::number(XmlMaxDepth) + " levels");
            }
            const int closing = AddChild()->CreateNodes(tags, i, depth + 1);
            i = qMax(closing, i) + 1;
        }
    } catch (const std::exception&) {
        throw ECvPlainError(QStringLiteral("error parsing tags"));
    }
}
