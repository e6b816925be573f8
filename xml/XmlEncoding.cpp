/*
 * Maps charset names to code pages, tests bytes for UTF-8, converts between bytes and UTF-16, and
 * finds the encoding a text declares. CodePageOf folds a name through the charset table, and
 * IconvNameOf turns that code page into an iconv name, so Decode and Encode can hand everything
 * except UTF-8 (and, for Encode, UTF-16) to iconv, replacing what does not convert.
 * DeclaredEncoding reads the encoding attribute of a leading XML declaration or, for an html
 * document, the charset of a Content-Type meta tag in its head. Every name comparison here folds
 * ASCII letters only.
 */
#include "xml/XmlEncoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "ui/base/CString.h"
#include "xml/XmlText.h"

namespace xmlencoding {
namespace {

// A byte of the input as an unsigned number.
unsigned Byte(char c) {
    // Converts to unsigned before widening, so bytes of 0x80 and above do not sign-extend when two
    // are combined into a unit.
    return static_cast<unsigned char>(c);
}

struct CharsetName {
    const char* name;
    int codePage;
};

// Charset names and aliases as Windows knows them, lower case.
constexpr CharsetName kCharsets[] = {
    {"utf-8", 65001},
    {"utf8", 65001},
    {"unicode-1-1-utf-8", 65001},
    {"unicode-2-0-utf-8", 65001},
    {"x-unicode20utf8", 65001},
    {"utf-16", 1200},
    {"utf-16le", 1200},
    {"unicode", 1200},
    {"ucs-2", 1200},
    {"iso-10646-ucs-2", 1200},
    {"unicodefffe", 1201},
    {"utf-16be", 1201},
    {"utf-32", 12000},
    {"utf-32le", 12000},
    {"utf-32be", 12001},
    {"utf-7", 65000},
    {"csunicode11utf7", 65000},
    {"unicode-1-1-utf-7", 65000},
    {"unicode-2-0-utf-7", 65000},
    {"x-unicode20utf7", 65000},
    {"us-ascii", 20127},
    {"ascii", 20127},
    {"ansi_x3.4-1968", 20127},
    {"ansi_x3.4-1986", 20127},
    {"cp367", 20127},
    {"csascii", 20127},
    {"ibm367", 20127},
    {"iso-ir-6", 20127},
    {"iso646-us", 20127},
    {"iso_646.irv:1991", 20127},
    {"us", 20127},
    {"iso-8859-1", 28591},
    {"latin1", 28591},
    {"iso_8859-1", 28591},
    {"iso_8859-1:1987", 28591},
    {"iso8859-1", 28591},
    {"cp819", 28591},
    {"csisolatin1", 28591},
    {"ibm819", 28591},
    {"iso-ir-100", 28591},
    {"l1", 28591},
    {"iso-8859-2", 28592},
    {"iso_8859-2", 28592},
    {"iso_8859-2:1987", 28592},
    {"latin2", 28592},
    {"l2", 28592},
    {"csisolatin2", 28592},
    {"iso-ir-101", 28592},
    {"iso-8859-3", 28593},
    {"iso_8859-3", 28593},
    {"latin3", 28593},
    {"l3", 28593},
    {"csisolatin3", 28593},
    {"iso-8859-4", 28594},
    {"iso_8859-4", 28594},
    {"latin4", 28594},
    {"l4", 28594},
    {"csisolatin4", 28594},
    {"iso-8859-5", 28595},
    {"iso_8859-5", 28595},
    {"cyrillic", 28595},
    {"csisolatincyrillic", 28595},
    {"iso-8859-6", 28596},
    {"iso_8859-6", 28596},
    {"arabic", 28596},
    {"csisolatinarabic", 28596},
    {"ecma-114", 28596},
    {"iso-8859-7", 28597},
    {"iso_8859-7", 28597},
    {"greek", 28597},
    {"greek8", 28597},
    {"csisolatingreek", 28597},
    {"ecma-118", 28597},
    {"elot_928", 28597},
    {"iso-8859-8", 28598},
    {"iso_8859-8", 28598},
    {"hebrew", 28598},
    {"csisolatinhebrew", 28598},
    {"iso-8859-8-i", 38598},
    {"logical", 38598},
    {"visual", 28598},
    {"iso-8859-9", 28599},
    {"iso_8859-9", 28599},
    {"latin5", 28599},
    {"l5", 28599},
    {"csisolatin5", 28599},
    {"iso-8859-11", 874},
    {"iso-8859-13", 28603},
    {"iso_8859-13", 28603},
    {"iso-8859-15", 28605},
    {"iso_8859-15", 28605},
    {"latin-9", 28605},
    {"latin9", 28605},
    {"l9", 28605},
    {"csisolatin9", 28605},
    {"windows-1250", 1250},
    {"x-cp1250", 1250},
    {"cp1250", 1250},
    {"windows-1251", 1251},
    {"x-cp1251", 1251},
    {"cp1251", 1251},
    {"windows-1252", 1252},
    {"x-ansi", 1252},
    {"cp1252", 1252},
    {"windows-1253", 1253},
    {"cp1253", 1253},
    {"windows-1254", 1254},
    {"cp1254", 1254},
    {"windows-1255", 1255},
    {"cp1255", 1255},
    {"windows-1256", 1256},
    {"cp1256", 1256},
    {"windows-1257", 1257},
    {"cp1257", 1257},
    {"windows-1258", 1258},
    {"cp1258", 1258},
    {"windows-874", 874},
    {"tis-620", 874},
    {"dos-874", 874},
    {"gb2312", 936},
    {"gbk", 936},
    {"cp936", 936},
    {"chinese", 936},
    {"csgb2312", 936},
    {"csiso58gb231280", 936},
    {"gb2312-80", 936},
    {"gb231280", 936},
    {"gb_2312-80", 936},
    {"iso-ir-58", 936},
    {"x-gbk", 936},
    {"windows-936", 936},
    {"gb18030", 54936},
    {"euc-cn", 51936},
    {"x-euc-cn", 51936},
    {"hz-gb-2312", 52936},
    {"big5", 950},
    {"big5-hkscs", 950},
    {"cn-big5", 950},
    {"csbig5", 950},
    {"x-x-big5", 950},
    {"cp950", 950},
    {"shift_jis", 932},
    {"shift-jis", 932},
    {"sjis", 932},
    {"x-sjis", 932},
    {"csshiftjis", 932},
    {"cswindows31j", 932},
    {"ms_kanji", 932},
    {"windows-31j", 932},
    {"cp932", 932},
    {"euc-jp", 51932},
    {"x-euc-jp", 51932},
    {"x-euc", 51932},
    {"cseucpkdfmtjapanese", 51932},
    {"extended_unix_code_packed_format_for_japanese", 51932},
    {"iso-2022-jp", 50220},
    {"csiso2022jp", 50221},
    {"ks_c_5601-1987", 949},
    {"ks_c_5601", 949},
    {"ks_c_5601-1989", 949},
    {"ks_c_5601_1987", 949},
    {"ksc5601", 949},
    {"ksc_5601", 949},
    {"korean", 949},
    {"csksc56011987", 949},
    {"iso-ir-149", 949},
    {"ks-c-5601", 949},
    {"uhc", 949},
    {"cp949", 949},
    {"euc-kr", 51949},
    {"cseuckr", 51949},
    {"iso-2022-kr", 50225},
    {"csiso2022kr", 50225},
    {"johab", 1361},
    {"koi8-r", 20866},
    {"koi8", 20866},
    {"koi", 20866},
    {"cskoi8r", 20866},
    {"koi8r", 20866},
    {"koi8-u", 21866},
    {"koi8-ru", 21866},
    {"ibm437", 437},
    {"cp437", 437},
    {"437", 437},
    {"cspc8codepage437", 437},
    {"ibm850", 850},
    {"cp850", 850},
    {"ibm852", 852},
    {"cp852", 852},
    {"ibm855", 855},
    {"cp855", 855},
    {"ibm857", 857},
    {"cp857", 857},
    {"ibm860", 860},
    {"cp860", 860},
    {"ibm861", 861},
    {"cp861", 861},
    {"ibm862", 862},
    {"cp862", 862},
    {"ibm863", 863},
    {"cp863", 863},
    {"ibm864", 864},
    {"cp864", 864},
    {"ibm865", 865},
    {"cp865", 865},
    {"ibm866", 866},
    {"cp866", 866},
    {"ibm869", 869},
    {"cp869", 869},
    {"macintosh", 10000},
    {"x-mac-ce", 10029},
    {"x-mac-cyrillic", 10007},
    {"tcvn", 1258},
    {"viscii", 1258},
};

// A code page without a row here gets no iconv name, and Decode and Encode then use the ANSI one.
struct CodePageName {
    int codePage;
    const char* iconvName;
};

// Code pages to the names glibc's iconv knows them by.
constexpr CodePageName kIconvNames[] = {
    {65001, "UTF-8"},        {1200, "UTF-16LE"},     {1201, "UTF-16BE"},     {12000, "UTF-32LE"},
    {12001, "UTF-32BE"},     {65005, "UTF-32"},      {65000, "UTF-7"},       {20127, "ASCII"},
    {28591, "ISO-8859-1"},   {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},   {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},
    {38598, "ISO-8859-8"},   {28599, "ISO-8859-9"},  {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"},
    {1250, "WINDOWS-1250"},  {1251, "WINDOWS-1251"}, {1252, "WINDOWS-1252"}, {1253, "WINDOWS-1253"},
    {1254, "WINDOWS-1254"},  {1255, "WINDOWS-1255"}, {1256, "WINDOWS-1256"}, {1257, "WINDOWS-1257"},
    {1258, "WINDOWS-1258"},  {874, "WINDOWS-874"},   {936, "GBK"},           {54936, "GB18030"},
    {51936, "EUC-CN"},       {52936, "HZ"},          {950, "BIG5-HKSCS"},    {932, "CP932"},
    {51932, "EUC-JP"},       {50220, "ISO-2022-JP"}, {50221, "ISO-2022-JP"}, {949, "CP949"},
    {51949, "EUC-KR"},       {50225, "ISO-2022-KR"}, {1361, "JOHAB"},        {20866, "KOI8-R"},
    {21866, "KOI8-U"},       {437, "IBM437"},        {850, "IBM850"},        {852, "IBM852"},
    {855, "IBM855"},         {857, "IBM857"},        {860, "IBM860"},        {861, "IBM861"},
    {862, "IBM862"},         {863, "IBM863"},        {864, "IBM864"},        {865, "IBM865"},
    {866, "IBM866"},         {869, "IBM869"},        {10000, "MACINTOSH"},   {10029, "MAC-CENTRALEUROPE"},
    {10007, "MAC-CYRILLIC"},
};

// Code page for names that begin with this (exact case) and are not in
// the table.
constexpr std::u16string_view kUtf32Prefix = u"UTF-32";
// CodePageOf gives this to names that begin with the exact-case prefix and match no row; the file
// reader counts it among the wide encodings.
constexpr int kCodePageUtf32Any = 65005;
// Appended by Decode once for each byte iconv could not convert.
constexpr char16_t kReplacement = 0xFFFD;

// Code page 0 stands for kCodePageAnsi; a code page without a row gives nullptr, which the callers
// replace by the ANSI name.
const char* IconvNameOf(int codePage) noexcept {
    if (codePage == 0) codePage = kCodePageAnsi;
    for (const auto& row : kIconvNames)
        if (row.codePage == codePage) return row.iconvName;
    return nullptr;
}

// One iconv conversion descriptor, closed with its owner.
class IconvHandle {
public:
    // iconv_open reports failure as (iconv_t)-1; Ok tests for it, so only a real descriptor is
    // ever closed.
    IconvHandle(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (Ok()) iconv_close(m_cd);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    [[nodiscard]] bool Ok() const noexcept { return m_cd != reinterpret_cast<iconv_t>(-1); }
    [[nodiscard]] iconv_t Get() const noexcept { return m_cd; }

private:
    iconv_t m_cd;
};

}  // namespace

// Names longer than 64 units or holding any non-ASCII unit give 0 at once. ASCII capitals are
// folded before the table lookup, so "UTF-8" and "utf-8" both give 65001; the prefix rule runs
// only when no row matches and is case-exact, so "UTF-32X" gives kCodePageUtf32Any but "utf-32x"
// gives 0.
int CodePageOf(std::u16string_view name) noexcept {
    if (name.empty() || name.size() > 64) return 0;
    std::string folded;
    for (char16_t c : name) {
        if (c >= 0x80) return 0;
        folded += static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c);
    }
    for (const auto& row : kCharsets)
        if (folded == row.name) return row.codePage;
    if (name.substr(0, kUtf32Prefix.size()) == kUtf32Prefix) return kCodePageUtf32Any;
    return 0;
}

// Each lead byte fixes how many continuation bytes must follow. Leads from 0x80 to 0xC1 (stray
// continuations and overlong two-byte forms) and from 0xF5 up are rejected at once.
bool IsValidUtf8(std::string_view bytes, bool truncatedEndOk) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t extra = 0;
        if (b >= 0xC2 && b <= 0xDF)
            extra = 1;
        else if (b >= 0xE0 && b <= 0xEF)
            extra = 2;
        else if (b >= 0xF0 && b <= 0xF4)
            extra = 3;
        else
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            // A sequence cut off by the end of the input returns truncatedEndOk immediately.
            // Example: E2 82 at the very end returns truncatedEndOk, while E2 41 is false because
            // 41 is not a continuation byte.
            if (i + k >= n) return truncatedEndOk;
            const unsigned char t = s[i + k];
            if ((t & 0xC0) != 0x80) return false;
            // No overlong forms, no surrogates, nothing above U+10FFFF.
            if (k == 1 && ((b == 0xE0 && t < 0xA0) || (b == 0xED && t > 0x9F) || (b == 0xF0 && t < 0x90) ||
                           (b == 0xF4 && t > 0x8F)))
                return false;
        }
        i += extra + 1;
    }
    return true;
}

// UTF-8 skips iconv. Any other code page is converted to UTF-16LE through iconv, an unknown one
// under the ANSI name; when iconv cannot open the converter, the bytes are decoded as UTF-8
// instead.
std::u16string Decode(std::string_view bytes, int codePage) {
    if (codePage == kCodePageUtf8) return Utf8ToUtf16(bytes);
    const char* from = IconvNameOf(codePage);
    IconvHandle cd("UTF-16LE", from ? from : IconvNameOf(kCodePageAnsi));
    if (!cd.Ok()) return Utf8ToUtf16(bytes);
    std::u16string out;
    // Four output bytes per input byte plus slack; a call that still runs out of room fails with
    // E2BIG, and the loop keeps what was produced and calls again with the buffer empty.
    std::vector<char> buffer(bytes.size() * 4 + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (true) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        // With no input left the input pointer is null, which asks iconv to flush, so an empty
        // byte string ends after one call.
        size_t rc = iconv(cd.Get(), inLeft ? &in : nullptr, &inLeft, &outPtr, &outLeft);
        const size_t produced = buffer.size() - outLeft;
        // Output bytes are paired into little-endian units; an odd trailing byte would be dropped.
        for (size_t k = 0; k + 1 < produced; k += 2)
            out += static_cast<char16_t>(static_cast<unsigned char>(buffer[k]) |
                                         (static_cast<unsigned char>(buffer[k + 1]) << 8));
        if (rc != static_cast<size_t>(-1)) {
            if (inLeft == 0) break;
            continue;
        }
        if (errno == E2BIG) continue;
        // An invalid or incomplete sequence: one replacement, skip a byte.
        if (inLeft == 0) break;
        out += kReplacement;
        ++in;
        --inLeft;
        // Resetting the state after each skipped byte keeps a multibyte or shift state from
        // carrying past the bad byte. Example: a lead byte of a two-byte sequence at the very end
        // becomes one U+FFFD.
        iconv(cd.Get(), nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

// No mark is written here. UTF-8 and both UTF-16 orders are built directly, each unit split into
// its two bytes, so surrogate pairs pass through as stored; every other code page goes through
// iconv from a UTF-16LE copy of the text, and only that path can set lossy.
std::string Encode(std::u16string_view text, int codePage, bool* lossy) {
    if (lossy) *lossy = false;
    if (codePage == kCodePageUtf8) return Utf16ToUtf8(text);
    if (codePage == kCodePageUtf16Le || codePage == kCodePageUtf16Be) {
        std::string out;
        out.reserve(text.size() * 2);
        for (char16_t c : text) {
            const char lo = static_cast<char>(c & 0xFF);
            const char hi = static_cast<char>(c >> 8);
            if (codePage == kCodePageUtf16Le)
                out += lo, out += hi;
            else
                out += hi, out += lo;
        }
        return out;
    }
    const char* to = IconvNameOf(codePage);
    IconvHandle cd(to ? to : IconvNameOf(kCodePageAnsi), "UTF-16LE");
    if (!cd.Ok()) return Utf16ToUtf8(text);
    std::string input;
    input.reserve(text.size() * 2);
    for (char16_t c : text) input += static_cast<char>(c & 0xFF), input += static_cast<char>(c >> 8);
    std::string out;
    // Twice the input bytes plus slack; running out still only means E2BIG and another round with
    // the output kept.
    std::vector<char> buffer(input.size() * 2 + 64);
    char* in = input.data();
    size_t inLeft = input.size();
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        size_t rc = iconv(cd.Get(), &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer.data(), buffer.size() - outLeft);
        // A return other than -1 means the remaining input was converted, and E2BIG only that the
        // buffer filled, so neither counts as a loss.
        if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // Not representable (or an unpaired surrogate): "?" for the
        // character, both units of a pair.
        if (lossy) *lossy = true;
        out += '?';
        // Example: U+20AC converted to ISO-8859-1 gives "?" and skips its 2 bytes, while a
        // character stored as a high and a low surrogate skips 4 and so also gives a single "?".
        // The cap keeps the skip from passing the end of the input.
        size_t skip = 2;
        if (inLeft >= 4) {
            const unsigned unit = Byte(in[0]) | (Byte(in[1]) << 8);
            const unsigned next = Byte(in[2]) | (Byte(in[3]) << 8);
            if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) skip = 4;
        }
        skip = std::min(skip, inLeft);
        in += skip;
        inLeft -= skip;
        iconv(cd.Get(), nullptr, nullptr, nullptr, nullptr);
    }
    // Flush a shift state (ISO-2022 encodings).
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    iconv(cd.Get(), nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer.data(), buffer.size() - outLeft);
    return out;
}

namespace {

// Lengths must be equal; only ASCII A to Z are folded, so other letters must match exactly.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Tries each start position in turn with EqualsNoCase; npos when needle is longer than text, and
// an empty needle is found at 0.
size_t FindNoCase(std::u16string_view text, std::u16string_view needle) noexcept {
    if (needle.size() > text.size()) return std::u16string_view::npos;
    for (size_t i = 0; i + needle.size() <= text.size(); ++i)
        if (EqualsNoCase(text.substr(i, needle.size()), needle)) return i;
    return std::u16string_view::npos;
}

// The tag at text[pos] ("<" ... ">"), quotes honoured; empty when unended.
std::u16string_view TagAt(std::u16string_view text, size_t pos) noexcept {
    // Starts after the "<" at pos; a quote jumps to its matching quote, so a ">" inside a quoted
    // value does not end the tag. Example: <a b=">"> is returned whole, while an unclosed quote or
    // a missing ">" gives an empty view.
    for (size_t j = pos + 1; j < text.size(); ++j) {
        if (text[j] == u'"' || text[j] == u'\'') {
            size_t close = text.find(text[j], j + 1);
            if (close == std::u16string_view::npos) return {};
            j = close;
        } else if (text[j] == u'>') {
            return text.substr(pos, j + 1 - pos);
        }
    }
    return {};
}

// The name runs from after the "<" to the offset SkipTagName returns; an offset of 1 or less means
// no name.
std::u16string_view TagNameOf(std::u16string_view tag) noexcept {
    size_t end = xmltext::SkipTagName(tag);
    return end > 1 ? tag.substr(1, end - 1) : std::u16string_view();
}

// Scans the attributes after the tag name and returns the raw value of the first whose name
// matches ignoring ASCII case; the value is not unescaped, and an absent attribute and an empty
// value both give an empty view.
std::u16string_view AttributeOf(std::u16string_view tag, std::u16string_view name) noexcept {
    size_t pos = xmltext::SkipTagName(tag);
    xmltext::Attribute a;
    while (xmltext::NextAttribute(tag, pos, a))
        if (EqualsNoCase(a.name, name)) return tag.substr(a.valueBegin, a.valueEnd - a.valueBegin);
    return {};
}

// Walks the tags of an html head in order, skipping comments; the search ends empty at an unended
// comment or tag, at "</head" or at a body start tag. Only a meta tag whose http-equiv is
// Content-Type is read, and its charset runs from after "charset=" to a ";", white space or a
// quote. Example: content="text/html; charset=windows-1252" gives "windows-1252".
std::u16string CharsetFromMeta(std::u16string_view html) {
    constexpr std::u16string_view kCharset = u"charset=";
    size_t pos = 0;
    while ((pos = html.find(u'<', pos)) != std::u16string_view::npos) {
        if (html.substr(pos, 4) == u"<!--") {
            size_t end = html.find(u"-->", pos + 4);
            if (end == std::u16string_view::npos) return {};
            pos = end + 3;
            continue;
        }
        const std::u16string_view tag = TagAt(html, pos);
        if (tag.empty()) return {};
        if (tag.size() >= 6 && EqualsNoCase(tag.substr(0, 6), u"</head")) return {};
        const std::u16string_view name = TagNameOf(tag);
        if (EqualsNoCase(name, u"body")) return {};
        if (EqualsNoCase(name, u"meta") && EqualsNoCase(AttributeOf(tag, u"http-equiv"), u"Content-Type")) {
            const std::u16string_view content = AttributeOf(tag, u"content");
            const size_t at = FindNoCase(content, kCharset);
            if (at != std::u16string_view::npos) {
                std::u16string_view value = content.substr(at + kCharset.size());
                size_t end = 0;
                while (end < value.size() && value[end] != u';' && !xmltext::IsSpace(value[end]) &&
                       value[end] != u'"' && value[end] != u'\'')
                    ++end;
                return std::u16string(value.substr(0, end));
            }
        }
        pos += tag.size();
    }
    return {};
}

}  // namespace

// White space, comments and other "<?" or "<!" constructs are passed over until something decides:
// an XML declaration gives its encoding attribute (empty when it has none), an html start tag
// gives the charset from its head, and anything else gives empty. A declaration after a comment or
// processing instruction is refused. Example: "<?xml-stylesheet ...?>" is skipped as a processing
// instruction, because "-" follows "<?xml".
std::u16string DeclaredEncoding(std::u16string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && xmltext::IsSpace(text[pos])) ++pos;
        if (pos >= text.size() || text[pos] != u'<') return {};
        if (text.substr(pos, 5) == u"<?xml" && pos + 5 < text.size() &&
            (xmltext::IsSpace(text[pos + 5]) || text[pos + 5] == u'?')) {
            // Only a declaration that opens the text counts.
            if (pos != 0 && !std::all_of(text.begin(), text.begin() + static_cast<long>(pos), xmltext::IsSpace))
                return {};
            // The declaration is cut at its first "?>", so an encoding attribute later in the text
            // is never read.
            size_t end = text.find(u"?>", pos);
            if (end == std::u16string_view::npos) return {};
            return std::u16string(AttributeOf(text.substr(pos, end + 2 - pos), u"encoding"));
        }
        if (text.substr(pos, 4) == u"<!--") {
            size_t end = text.find(u"-->", pos + 4);
            if (end == std::u16string_view::npos) return {};
            pos = end + 3;
            continue;
        }
        // Doctypes and processing instructions end at the first ">", with no regard for quotes or
        // brackets.
        if (text.substr(pos, 2) == u"<?" || text.substr(pos, 2) == u"<!") {
            size_t end = text.find(u'>', pos);
            if (end == std::u16string_view::npos) return {};
            pos = end + 1;
            continue;
        }
        const std::u16string_view tag = TagAt(text, pos);
        if (tag.empty()) return {};
        // The tag name is compared ignoring ASCII case, and the head search starts right after
        // this start tag.
        if (!EqualsNoCase(TagNameOf(tag), u"html")) return {};
        return CharsetFromMeta(text.substr(pos + tag.size()));
    }
    return {};
}

}  // namespace xmlencoding
