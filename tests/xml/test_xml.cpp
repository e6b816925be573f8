// The document engine on in-memory text: parsing, the cursor, attribute
// reading and the writing operations.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "xml/XmlDoc.h"

namespace {

// Every element in document order as "path attr=value ...", walked with
// the cursor only.
std::string Outline(XmlDoc& doc) {
    std::string out;
    std::string prefix;
    std::vector<size_t> levels;
    while (true) {
        // Once no further sibling exists, the walk climbs one level, and it stops only when
        // LeaveElement fails because the cursor is already at the document level.
        if (!doc.FindElement()) {
            if (!doc.LeaveElement()) break;
            // Restores the prefix length saved when this level was entered, so
            // "config/device.info/" goes back to "config/" before the walk continues with the next
            // child of config.
            prefix.resize(levels.back());
            levels.pop_back();
            continue;
        }
        out += prefix + doc.TagName().ToUtf8();
        // Attributes() yields name/value pairs in start-tag order, so the outline shows values
        // already unescaped and in the order they were written.
        for (const auto& [name, value] : doc.Attributes()) out += " " + name.ToUtf8() + "=" + value.ToUtf8();
        out += "\n";
        levels.push_back(prefix.size());
        prefix += doc.TagName().ToUtf8() + "/";
        // Entering right after a find puts the cursor before the first child, so the FindElement
        // at the top of the loop reaches that first child.
        EXPECT_TRUE(doc.EnterElement());
    }
    return out;
}

bool LogHas(const XmlDoc& doc, const char* word) {
    // The search looks for "<" plus the word, so it matches an entry by its tag name whatever
    // attributes follow it.
    return doc.ResultLog().ToUtf8().find(std::string("<") + word) != std::string::npos;
}

}  // namespace

TEST(XmlDocParse, WellFormedDocumentsAndTheirIndex) {
    // The entity value "a>b", the quoted "a > b", the element-like CDATA content, processing
    // instructions and comments before and after the root all have to be skipped without producing
    // elements or errors.
    XmlDoc doc(
        u"<?xml version=\"1.0\"?>\r\n<!DOCTYPE config [ <!ENTITY x \"a>b\"> ]>\r\n<!-- head -->"
        u"<config version='2' note=\"a > b\">\r\n  <device.info name=\"K87\"><keyboard/></device.info>"
        u"<![CDATA[ <not_an_element/> ]]><?pi inside?><empty></empty></config>\r\n<!-- tail --><?pi?>\r\n");
    EXPECT_TRUE(doc.IsWellFormed()) << doc.ResultLog().ToUtf8();
    // A well-formed parse leaves the result log completely empty, not just free of errors.
    EXPECT_EQ(doc.ResultLog(), u"");
    EXPECT_EQ(Outline(doc),
              "config version=2 note=a > b\nconfig/device.info name=K87\nconfig/device.info/keyboard\nconfig/empty\n");
}

TEST(XmlDocParse, IllFormedDocumentsAreReportedAndStillIndexed) {
    struct Case {
        const char16_t* text;
        const char* logWord;
        const char* outline;
    } cases[] = {
        {u"<a/><b/>", "root_has_sibling", "a\nb\n"},
        {u"<r><a><b/><c></r>", "unended_start_tag", "r\nr/a\nr/b\nr/c\n"},
        {u"<r><a><b/></a></b></r>", "lone_end_tag", "r\nr/a\nr/a/b\n"},
        {u"<r><a>", "unended_start_tag", "r\na\n"},
        {u"", "no_root_element", ""},
        {u"just text", "no_root_element", ""},
        {u"<r/>trailing text", "text_outside_root", "r\n"},
        {u"<r>< b/></r>", "first_tag_syntax", "r\n"},
        {u"<r><!x></r>", "exclamation_tag_syntax", "r\n"},
        {u"<r><!-x></r>", "comment_tag_syntax", "r\n"},
        {u"<r><![CDAT[x]]></r>", "cdata_section_syntax", "r\n"},
        {u"<!DOCTYPEr><r/>", "doctype_tag_syntax", "r\n"},
        {u"<r><a x='>", "unterminated_tag_syntax type=\"start_tag\"", "r\n"},
        {u"<r></r", "unterminated_tag_syntax type=\"end_tag\"", "r\n"},
        {u"<r><![CDATA[x", "unterminated_tag_syntax type=\"cdata_section\"", "r\n"},
        {u"<r/><?pi", "unterminated_tag_syntax type=\"processing_instruction\"", "r\n"},
        {u"<r/><!-- x", "unterminated_tag_syntax type=\"comment\"", "r\n"},
        {u"<!DOCTYPE r [ <!ELEMENT r ANY> <r/>", "unterminated_tag_syntax type=\"document_type\"", ""},
        {u"<r/><", "unterminated_tag_syntax type=\"tag\"", "r\n"},
    };
    for (const auto& c : cases) {
        XmlDoc doc;
        EXPECT_FALSE(doc.SetDocumentText(c.text)) << c.logWord;
        EXPECT_FALSE(doc.IsWellFormed());
        EXPECT_NE(doc.ResultLog().ToUtf8().find(std::string("<") + c.logWord), std::string::npos)
            << c.logWord << ": " << doc.ResultLog().ToUtf8();
        // In "<r><a><b/><c></r>", "</r>" closes r while a and c are still open, so their content
        // moves up to r and the outline is r, r/a, r/b, r/c. In "<r><a>", both elements are
        // unended at the end, so a ends at the document level beside r.
        EXPECT_EQ(Outline(doc), c.outline) << c.logWord;
    }
}

TEST(XmlDocParse, UnendedElementHandsItsContentToItsParent) {
    // At "</r>", a and c are still open, so they end empty and b and d become siblings of a under
    // r.
    XmlDoc doc(u"<r><a x='1'><b/><c><d/></r>");
    EXPECT_FALSE(doc.IsWellFormed());
    ASSERT_TRUE(doc.FindElement(u"r"));
    ASSERT_TRUE(doc.EnterElement());
    // a and c lost their content; b and d follow them as siblings.
    std::string names;
    while (doc.FindElement()) names += doc.TagName().ToUtf8();
    EXPECT_EQ(names, "abcd");
    // LeaveElement returns to r itself, not to a position before r.
    doc.LeaveElement();
    EXPECT_EQ(doc.TagName(), u"r");
    // FindElement never reaches the unended elements at the document level, because all of them
    // were closed inside r.
    EXPECT_FALSE(doc.FindElement());  // still the only root
}

TEST(XmlDocCursor, FindElementWalksSiblingsOfOneNameThenStays) {
    XmlDoc doc(u"<r><k n='1'/><x/><k n='2'><k n='inner'/></k><k n='3'/></r>");
    ASSERT_TRUE(doc.FindElement(u"r"));
    EXPECT_FALSE(doc.LeaveElement());  // no parent at the document level
    ASSERT_TRUE(doc.EnterElement());
    std::string seen;
    while (doc.FindElement(u"k")) seen += doc.AttributeValue(u"n").ToUtf8();
    EXPECT_EQ(seen, "123");
    // A failed FindElement leaves the cursor on the last match, so its attributes can still be
    // read.
    EXPECT_EQ(doc.AttributeValue(u"n"), u"3");
    EXPECT_FALSE(doc.FindElement(u"K"));  // names compare exactly
    EXPECT_EQ(doc.AttributeValue(u"n"), u"3");

    // LeaveElement remembers the child, so EnterElement returns to it.
    ASSERT_TRUE(doc.LeaveElement());
    EXPECT_EQ(doc.TagName(), u"r");
    ASSERT_TRUE(doc.EnterElement());
    EXPECT_EQ(doc.AttributeValue(u"n"), u"3");

    // On a document with no text, every cursor call fails and every read returns an empty string.
    XmlDoc empty;
    EXPECT_FALSE(empty.FindElement());
    EXPECT_FALSE(empty.EnterElement());
    EXPECT_EQ(empty.AttributeValue(u"n"), u"");
    EXPECT_EQ(empty.TagName(), u"");
}

TEST(XmlDocAttributes, ValuesAreUnescaped) {
    struct Case {
        const char16_t* raw;
        std::u16string value;
    } cases[] = {
        {u"&#65;&#x41;&#X41;&#0065;", u"AAAA"},
        {u"&nbsp;", u"\u00A0"},
        {u"&unknown;", u"&unknown;"},
        {u"&lt;&amp;&gt;&quot;&apos;", u"<&>\"'"},
        {u"&AMP;&Lt;&NBSP;", u"&<\u00A0"},                     // other spellings fold capitals
        {u"&Oslash;&oslash;&OSLASH;", u"\u00D8\u00F8\u00F8"},  // both forms exist: spelling decides
        {u"&lArr;&larr;&Dagger;&dagger;", u"\u21D0\u2190\u2021\u2020"},
        {u"&thetasym;&euro;&hellip;", u"\u03D1\u20AC\u2026"},
        {u"&#x1F600;", u"\U0001F600"},
        {u"&#0;&#x110000;&#xD800;&#57343;", u"&#0;&#x110000;&#xD800;&#57343;"},
        {u"&#99999999999999999999999;&#x100000000041;", u"&#99999999999999999999999;&#x100000000041;"},
        {u"&#;&#x;&#65&amp&;& ;&abcdefghi;", u"&#;&#x;&#65&amp&;& ;&abcdefghi;"},
        {u"a\tb\nc", u"a\tb\nc"},
    };
    for (const auto& c : cases) {
        // Each raw value is placed inside a double-quoted attribute, so a quote in a case would
        // end the value early.
        std::u16string text = u"<a v=\"" + std::u16string(c.raw) + u"\"/>";
        XmlDoc doc(text.c_str());
        ASSERT_TRUE(doc.FindElement());
        // str() compares whole UTF-16 strings, so U+1F600 has to come out as its two surrogate
        // units.
        EXPECT_EQ(doc.AttributeValue(u"v").str(), c.value) << CString(c.raw).ToUtf8();
    }
}

TEST(XmlDocAttributes, QuotingDuplicatesAndLookups) {
    // One quote style can hold the other, spaces may surround "=", and an unquoted value ends at
    // the next space.
    XmlDoc doc(u"<a one='x\"y' two=\"p'q\" three = bare dup='1' flag dup='2' x:y='ns'/>");
    ASSERT_TRUE(doc.FindElement());
    EXPECT_EQ(doc.AttributeValue(u"one"), u"x\"y");
    EXPECT_EQ(doc.AttributeValue(u"two"), u"p'q");
    EXPECT_EQ(doc.AttributeValue(u"three"), u"bare");
    // With a duplicate name, lookup by name returns the first occurrence.
    EXPECT_EQ(doc.AttributeValue(u"dup"), u"1");
    // A name without "=" reads the same as a missing attribute.
    EXPECT_EQ(doc.AttributeValue(u"flag"), u"");
    EXPECT_EQ(doc.AttributeValue(u"x:y"), u"ns");
    EXPECT_EQ(doc.AttributeValue(u"missing"), u"");
    EXPECT_EQ(doc.AttributeValue(u""), u"");
    auto all = doc.Attributes();
    // Six pairs are listed, not seven: "flag" is not among them, so index 4 is the second "dup"
    // with its value "2".
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[4].first, u"dup");
    EXPECT_EQ(all[4].second, u"2");
    EXPECT_EQ(doc.AttributeName(4), u"dup");
    EXPECT_EQ(doc.AttributeValueAt(4), u"2");
    // An index past the end yields an empty name.
    EXPECT_EQ(doc.AttributeName(6), u"");
}

TEST(XmlDocWrite, DocumentIsOneElementPerLineWithCrLf) {
    XmlDoc doc(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    // With only a declaration present, AppendElement at the document level adds the root and
    // places the cursor on it.
    ASSERT_TRUE(doc.AppendElement(u"profiles"));
    ASSERT_TRUE(doc.EnterElement());
    ASSERT_TRUE(doc.AppendElement(u"profile"));
    // The integer overload writes the number in decimal, as the expected id="2" and key_code="-7"
    // show.
    ASSERT_TRUE(doc.SetAttributeValue(u"id", 1));
    ASSERT_TRUE(doc.SetAttributeValue(u"name", u"Game"));
    // Profile was written as an empty-element tag; appending a child turns it into a start tag and
    // an end tag, each on its own line.
    ASSERT_TRUE(doc.EnterElement());
    ASSERT_TRUE(doc.AppendElement(u"key"));
    ASSERT_TRUE(doc.SetAttributeValue(u"key_code", 41));
    ASSERT_TRUE(doc.AppendElement(u"key"));
    ASSERT_TRUE(doc.SetAttributeValue(u"key_code", -7));
    // The cursor comes back to profile, and the level it left remembers the second key.
    ASSERT_TRUE(doc.LeaveElement());
    // Replacing values of an element moves its content and what follows.
    ASSERT_TRUE(doc.SetAttributeValue(u"name", u"A much longer name"));
    // An empty value is still written, as id="", rather than removing the attribute.
    ASSERT_TRUE(doc.SetAttributeValue(u"id", u""));
    // The index followed the edits: the remembered child is read in place.
    ASSERT_TRUE(doc.EnterElement());
    EXPECT_EQ(doc.TagName(), u"key");
    EXPECT_EQ(doc.AttributeValue(u"key_code"), u"-7");
    ASSERT_TRUE(doc.LeaveElement());
    // After LeaveElement, the append goes after profile, as its sibling.
    ASSERT_TRUE(doc.AppendElement(u"profile"));
    ASSERT_TRUE(doc.SetAttributeValue(u"id", 2));
    EXPECT_EQ(doc.DocumentText(),
              u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              u"<profiles>\r\n"
              u"<profile id=\"\" name=\"A much longer name\">\r\n"
              u"<key key_code=\"41\"/>\r\n"
              u"<key key_code=\"-7\"/>\r\n"
              u"</profile>\r\n"
              u"<profile id=\"2\"/>\r\n"
              u"</profiles>\r\n");
    // The cursor stays on the last appended element.
    EXPECT_EQ(doc.AttributeValue(u"id"), u"2");
    // Parsing the written text again must give the same tree as the one built by edits.
    XmlDoc fresh(doc.DocumentText());
    EXPECT_TRUE(fresh.IsWellFormed());
    EXPECT_EQ(Outline(fresh),
              "profiles\nprofiles/profile id= name=A much longer name\nprofiles/profile/key key_code=41\n"
              "profiles/profile/key key_code=-7\nprofiles/profile id=2\n");
}

TEST(XmlDocWrite, EveryEscapedCharacterRoundTrips) {
    // The value mixes markup characters, text that already looks like references, characters
    // outside Latin-1 and a tab.
    const std::u16string value = u"<tag attr=\"v\" other='w'> & &amp; &#65; \u00E9\u20AC\U0001F600 \t";
    XmlDoc doc(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    ASSERT_TRUE(doc.AppendElement(u"r"));
    ASSERT_TRUE(doc.SetAttributeValue(u"v", value.c_str()));
    const std::string text = doc.DocumentText().ToUtf8();
    // Every "&" is escaped, including the ones in "&amp;" and "&#65;", so existing references are
    // stored as text and not kept as references.
    EXPECT_NE(text.find("&lt;tag attr=&quot;v&quot; other=&apos;w&apos;&gt; &amp; &amp;amp; &amp;#65;"),
              std::string::npos)
        << text;
    XmlDoc back(doc.DocumentText());
    ASSERT_TRUE(back.FindElement(u"r"));
    // Reading unescapes the value back to the exact original, tab included.
    EXPECT_EQ(back.AttributeValue(u"v").str(), value);
}

TEST(XmlDocWrite, AppendInsideParsedDocuments) {
    // After main in the middle of siblings, into an element with an end tag
    // and no children, and into an element with text content.
    XmlDoc doc(u"<r>\r\n<a/>\r\n<c/>\r\n<e></e>\r\n</r>\r\n");
    ASSERT_TRUE(doc.FindElement(u"r"));
    ASSERT_TRUE(doc.EnterElement());
    ASSERT_TRUE(doc.FindElement(u"a"));
    // The new element goes right after a, before c, on its own CRLF line.
    ASSERT_TRUE(doc.AppendElement(u"b"));
    ASSERT_TRUE(doc.FindElement(u"c"));
    ASSERT_TRUE(doc.FindElement(u"e"));
    // e has an end tag and no children; entering it still succeeds, and the append goes between
    // its tags.
    ASSERT_TRUE(doc.EnterElement());
    // The second argument becomes escaped text content, so f is written with a start tag and an
    // end tag around "x&lt;y".
    ASSERT_TRUE(doc.AppendElement(u"f", u"x<y"));
    // The attribute goes into f's start tag, ahead of its content.
    ASSERT_TRUE(doc.SetAttributeValue(u"n", 1));
    EXPECT_EQ(doc.DocumentText(), u"<r>\r\n<a/>\r\n<b/>\r\n<c/>\r\n<e>\r\n<f n=\"1\">x&lt;y</f>\r\n</e>\r\n</r>\r\n");
    EXPECT_TRUE(XmlDoc(doc.DocumentText()).IsWellFormed());

    // Empty names, names with spaces and names containing "=" are refused rather than written.
    EXPECT_FALSE(doc.AppendElement(u""));
    EXPECT_FALSE(doc.AppendElement(u"bad name"));
    EXPECT_FALSE(doc.SetAttributeValue(u"a=b", u"x"));
    XmlDoc none;
    EXPECT_FALSE(none.SetAttributeValue(u"a", u"x"));  // no main element

    // Odd start tags keep every attribute readable after an edit: a
    // dangling "=" does not take the new attribute, and an unquoted value
    // ends where a quote begins.
    for (const char16_t* odd : {u"<a x= >", u"<a x=/>", u"<a x=t\"y z\" w='1'/>"}) {
        XmlDoc d(odd);
        ASSERT_TRUE(d.FindElement()) << CString(odd).ToUtf8();
        // Each odd tag gets the new attribute inserted so that it cannot be read as the value of
        // x.
        ASSERT_TRUE(d.SetAttributeValue(u"n", u"v"));
        EXPECT_EQ(d.AttributeValue(u"n"), u"v") << d.DocumentText().ToUtf8();
        // x stays the first attribute after the insertion.
        EXPECT_TRUE(d.Attributes().front().first == u"x");
    }
}

TEST(XmlDocHostile, DeepNestingLongTagsAndManyLoneEndTags) {
    // Nesting deeper than any call stack would survive.
    constexpr int kDepth = 1'000'000;
    std::u16string deep;
    for (int i = 0; i < kDepth; ++i) deep += u"<a>";
    for (int i = 0; i < kDepth; ++i) deep += u"</a>";
    XmlDoc doc(deep.c_str());
    EXPECT_TRUE(doc.IsWellFormed());
    int depth = 0;
    while (doc.FindElement(u"a") && doc.EnterElement()) ++depth;
    EXPECT_EQ(depth, kDepth);

    // A start and an end tag longer than 22 and 10 bits of length.
    const std::u16string longValue((1u << 22) + 5, u'v');
    const std::u16string longName((1u << 10) + 5, u'n');
    std::u16string text = u"<r><" + longName + u" v=\"" + longValue + u"\"></" + longName + u"><after x='1'/></r>";
    XmlDoc big(text.c_str());
    EXPECT_TRUE(big.IsWellFormed()) << big.ResultLog().ToUtf8();
    ASSERT_TRUE(big.FindElement(u"r"));
    ASSERT_TRUE(big.EnterElement());
    ASSERT_TRUE(big.FindElement(longName.c_str()));
    // GetLength returns an int, so the size_t length is cast before comparing.
    EXPECT_EQ(big.AttributeValue(u"v").GetLength(), static_cast<int>(longValue.size()));
    ASSERT_TRUE(big.FindElement());
    EXPECT_EQ(big.TagName(), u"after");
    EXPECT_EQ(big.AttributeValue(u"x"), u"1");

    // Deep open elements and a flood of unmatched end tags: each end tag
    // must find its element (or none) without walking the whole nesting.
    constexpr int kOpen = 300'000;
    std::u16string flood;
    for (int i = 0; i < kOpen; ++i) flood += u"<a>";
    for (int i = 0; i < kOpen; ++i) flood += u"</b>";
    XmlDoc lone(flood.c_str());
    EXPECT_FALSE(lone.IsWellFormed());
    EXPECT_TRUE(LogHas(lone, "lone_end_tag"));
    // Although 300,000 lone end tags are found, the log stays under 1,200 characters.
    EXPECT_LE(lone.ResultLog().GetLength(), 1000 + 200);  // the log stops growing
    int count = 0;
    while (lone.FindElement()) ++count;
    EXPECT_EQ(count, kOpen);  // every unended element ends at the document level
}

// Main, its subtree and everything after it in document order, walked with
// the cursor from where it stands.
std::string OutlineOnward(XmlDoc& doc) {
    std::string out;
    // std::function lets the lambda call itself; the recursion goes as deep as the nesting, which
    // is only a few levels in these documents.
    std::function<void()> siblings = [&] {
        // The do-while prints the current element first, because the cursor already stands on one.
        do {
            out += doc.TagName().ToUtf8();
            for (const auto& [name, value] : doc.Attributes()) out += " " + name.ToUtf8() + "=" + value.ToUtf8();
            out += "\n";
            // Entering after a successful find starts before the first child.
            if (doc.EnterElement()) {
                if (doc.FindElement()) siblings();
                // Leaving returns to this element, so the following FindElement moves on to its
                // next sibling.
                doc.LeaveElement();
            }
        } while (doc.FindElement());
    };
    for (;;) {
        siblings();
        bool more = false;
        while (!more && doc.LeaveElement()) more = doc.FindElement();
        if (!more) break;
    }
    return out;
}

// Edits early in a document shift only what follows them, and shift all of
// it: after each edit the edited index reads as a fresh parse of the text.
TEST(XmlDocWrite, EditsKeepTheIndexOfEverythingAfterThem) {
    const char16_t* original =
        u"<r>\r\n<a k=\"1\">\r\n<b/>\r\n<c>\r\n<d/>\r\n</c>\r\n</a>\r\n<e/>\r\n<f>\r\n<g/>\r\n</f>\r\n</r>\r\n";
    struct Edit {
        std::vector<const char16_t*> path;
        const char16_t* name;  // null: append an element "n" after the last one of the path
        const char16_t* value;
    };
    // The edits cover a value made longer, a new attribute on a nested element, a value emptied, a
    // value needing escapes on the root, and appends after b and after a.
    const Edit edits[] = {
        {{u"r", u"a"}, u"k", u"a much longer value than before"},
        {{u"r", u"a", u"c"}, u"new", u"x"},
        {{u"r", u"a"}, u"k", u""},
        {{u"r"}, u"top", u"&<>"},
        {{u"r", u"a", u"b"}, nullptr, nullptr},
        {{u"r", u"a"}, nullptr, nullptr},
    };
    // Between levels, walk enters the element just found and then looks for the next name among
    // its children.
    auto walk = [](XmlDoc& doc, const std::vector<const char16_t*>& path) {
        for (size_t level = 0; level < path.size(); ++level) {
            if (level > 0 && !doc.EnterElement()) return false;
            if (!doc.FindElement(path[level])) return false;
        }
        return true;
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(CString(e.path.back()).ToUtf8() + (e.name ? "@" + CString(e.name).ToUtf8() : "+n"));
        // Each edit starts from a fresh parse of the original text, so the edits never pile up.
        XmlDoc doc(original);
        ASSERT_TRUE(walk(doc, e.path));
        if (e.name) {
            ASSERT_TRUE(doc.SetAttributeValue(e.name, e.value));
        } else {
            // The new element n goes right after the last element of the path, as its sibling.
            ASSERT_TRUE(doc.AppendElement(u"n"));
            ASSERT_TRUE(doc.SetAttributeValue(u"v", u"2"));
        }
        XmlDoc fresh(doc.DocumentText());
        std::vector<const char16_t*> path = e.path;
        // After an append, the parsed copy is walked to n itself, the element the edited
        // document's cursor stands on.
        if (!e.name) path.back() = u"n";
        ASSERT_TRUE(walk(fresh, path));
        // Both outlines start from the same element, so any stale offset in the edited index after
        // the edit point shows up as a difference.
        EXPECT_EQ(OutlineOnward(doc), OutlineOnward(fresh));
    }
}
