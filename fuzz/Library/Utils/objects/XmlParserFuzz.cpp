// Fuzz target of the XML reader: any input either parses or fails with an exception; what the
// writer makes of a parsed tree reads back with the same top-level children.
#include "Library/Utils/objects/LibXML.h"
#include "common/FuzzTarget.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Reads arbitrary text as XML with DecodeOnSet off and then on, writes each parsed tree out and
// reads it again. ParseAndRewrite does this round trip, while Check reports a broken rule, saves
// the input to a file and aborts, so the fuzzer sees a crash. The entry point also feeds the same
// text to the string helpers, the attribute reader and the node lookup, whose results it ignores.
void Check(bool condition, const char* what, const QString& input) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\ninput: %s\n", what, input.toUtf8().constData());
        if (FILE* f = std::fopen("xml-fuzz-failure.txt", "wb")) {
            const QByteArray bytes = input.toUtf8();
            std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), f);
            std::fclose(f);
        }
        std::abort();
    }
}

void ParseAndRewrite(const QString& text, bool decoding) {
    TXML doc;
    doc.DecodeOnSet = decoding;
    try {
        doc.SetString(text);
    } catch (const std::exception&) {
        return; // damaged input: an error is the expected answer
    }
    // Goes together with DecodeOnSet: a less-than sign decoded from its entity has to be escaped
    // again, or the second read would take it for markup.
    doc.EscapeOnOutput = decoding;
    const QString written = doc.GetString();
    TXML again;
    again.DecodeOnSet = decoding;
    try {
        again.SetString(written);
    } catch (const std::exception& e) {
        // Shows the parser's message and the written text before Check aborts, as Check itself
        // prints only the original input.
        std::fprintf(stderr, "%s\nwritten as:\n%s\n", e.what(), written.toUtf8().constData());
        Check(false, "the writer's output does not read back", text);
    }
    // Only the number of top-level children is compared, not their names or contents.
    Check(again.Root()->ChildCount() == doc.Root()->ChildCount(), "children lost in a rewrite", text);
    QString rest;
    // The path uses whatever root name was parsed. The result is ignored, but the call stands
    // outside any try, so an exception here ends the run as a failure.
    doc.FindNode("ROOT." + doc.Root()->Name() + ".CHILDREN[0].CHILDREN.COUNT", rest);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ParseAndRewrite(text, false);
    ParseAndRewrite(text, true);
    DisplayString(text);
    AttributeDisplayString(text);
    TXMLAttributes attributes;
    attributes.SetString(text);
    try {
        // Here the text serves as the path, looked up in an empty document. Any path may be
        // refused, so an exception is accepted.
        TXML doc;
        QString rest;
        doc.FindNode(text, rest);
    } catch (const std::exception&) {
    }
    return 0;
}

std::vector<std::string> FuzzSeeds() {
    return {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Root>\r\n <file name=\"a b.jpg\" size=\"12\"/>\r\n"
        " <file name='x&amp;y' size=\"3\">v</file>\r\n</Root>\r\n",
        "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n<x:xmpmeta "
        "xmlns:x='adobe:ns:meta/'>\n"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n <rdf:Description rdf:about=''\n"
        "  xmlns:dc='http://purl.org/dc/elements/1.1/'>\n  <dc:subject>\n   <rdf:Bag>\n    "
        "<rdf:li>a</rdf:li>\n"
        "   </rdf:Bag>\n  </dc:subject>\n </rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>",
        "<!DOCTYPE a [<!ENTITY e \"boom\"><!ELEMENT a ANY>]><a>&e;&#233;&#x41;&lt;</a>",
        "<a><![CDATA[<not> a [tag] ]]></a>",
        "<a><!-- comment --><b/></a>",
        "<a x=\"1\" y='2' z=\"a>b\"><b>t</b><c/></a>",
        "<a><b><c><d><e><f>deep</f></e></d></c></b></a>",
        "<Status code=\"0\">OK</Status>",
        "<a>\t<b>one</b>\r\n<b>two</b></a>",
    };
}

std::vector<std::string> FuzzDictionary() {
    // The zero byte is built with a count, as a literal would give an empty string. The lone \xFF
    // is not valid UTF-8 and reaches the parser as a replacement character.
    return {"<",      ">",         "</",  "/>",        "<a>",  "</a>",
            "<a/>",   "\"",        "'",   "=",         "&",    ";",
            "&lt;",   "&#",        "&#x", "[",         "]",    "<![CDATA[",
            "]]>",    "<!--",      "-->", "<!DOCTYPE", "<?",   "?>",
            "\r\n",   "\t",        " ",   "\xC3\xA9",  "\xFF", std::string(1, '\0'),
            "rdf:li", "CHILDREN[", "<n>"};
}
