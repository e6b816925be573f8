/*
 * Helpers shared by the exchange files: the parts of a path, a clamping decimal parser, adding the
 * .xml extension, bounded attribute text, and loading and saving an XML document. Loading checks
 * the file's existence, type and size, reads and rechecks the text, then parses it, and names the
 * reason for each failure. Saving encodes the document as UTF-8 and writes it through atomicfile.
 */
#include "exchange/ExchangeSupport.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/AtomicFile.h"
#include "xml/XmlEncoding.h"

namespace exchange {
namespace {

// Only '/' separates path parts here; a backslash stays part of the name.
constexpr char16_t kPathSeparator = u'/';

std::filesystem::path FsPath(const CString& path) {
    const std::string utf8 = path.ToUtf8();
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The file name part of a path (everything after the last separator).
CString FileName(const CString& path) {
    const int slash = path.ReverseFind(kPathSeparator);
    return slash < 0 ? path : path.Mid(slash + 1);
}

}  // namespace

// Returns the text before the first dot of the file name: "dir/a.b.xml" gives "a". A name without
// a dot gives an empty string, not the whole name, and ".cfg" also gives an empty string.
CString FileTitleName(const CString& path) {
    const CString title = FileName(path);
    const int dot = title.Find(u'.');
    return dot < 0 ? CString() : title.Left(dot);
}

// The parser skips leading whitespace, reads an optional sign, then reads digits up to the first
// non-digit: "12abc" gives 12, and text with no digits gives 0. The value is capped at INT_MAX +
// 1, so it cannot overflow a long long. "99999999999" gives INT_MAX and "-99999999999" gives
// INT_MIN.
int PlainDecimal(const CString& text) noexcept {
    const std::u16string_view s = text.view();
    size_t i = 0;
    while (i < s.size() &&
           (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n' || s[i] == u'\r' || s[i] == u'\v' || s[i] == u'\f'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        value = value * 10 + (s[i] - u'0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

CString WithXmlExtension(const CString& path) {
    if (path.IsEmpty()) return path;
    const CString name = FileName(path);
    // A leading dot names a hidden file, not an extension.
    const int dot = name.ReverseFind(u'.');
    // Examples: "a/keys.txt" is kept as it is, "a/keys" and "a/keys." both become "a/keys.xml",
    // and "a/.cfg" becomes "a/.cfg.xml". Only the file name is searched for a dot, so "a.b/keys"
    // still gets the extension.
    if (dot > 0 && dot + 1 < name.GetLength()) return path;
    CString result = path;
    if (dot > 0) result = path.Left(path.GetLength() - 1);  // "name." -> "name.xml"
    result += u".xml";
    return result;
}

CString BoundedText(const XmlDoc& doc, const char16_t* name) {
    CString text = doc.AttributeValue(name);
    // Text that is too long is cut to the limit instead of being refused.
    if (text.GetLength() > kMaxImportTextChars) text = text.Left(kMaxImportTextChars);
    return text;
}

bool LoadExchangeDocument(const CString& path, XmlDoc& doc, CString* cause) {
    // Clearing the document first means every failure below leaves it empty.
    doc.SetDocumentText(nullptr);
    auto fail = [cause](const char16_t* why) {
        if (cause) *cause = why;
        return false;
    };
    std::error_code error;
    const std::filesystem::path file = FsPath(path);
    if (!std::filesystem::exists(file, error)) return fail(u"the file does not exist");
    if (!std::filesystem::is_regular_file(file, error)) return fail(u"it is not a regular file");
    // An error from file_size is reported as unreadable.
    const auto size = std::filesystem::file_size(file, error);
    if (error) return fail(u"it cannot be read");
    if (size > static_cast<uintmax_t>(kMaxImportFileBytes)) return fail(u"it is larger than 16 MiB");
    CString text;
    if (!XmlDoc::ReadDocumentFile(path, text)) return fail(u"it cannot be read");
    // The file may have grown since it was measured.
    if (text.GetLength() > kMaxImportFileBytes) return fail(u"it is larger than 16 MiB");
    if (!doc.SetDocumentText(text.c_str())) {
        // Cleared again, so no partly parsed content is left behind.
        doc.SetDocumentText(nullptr);
        return fail(u"it is not a well-formed XML document");
    }
    return true;
}

bool SaveExchangeDocument(const CString& path, const XmlDoc& doc, CString* cause) {
    // An empty path fails without setting cause.
    if (path.IsEmpty()) return false;
    bool lossy = false;
    const std::string bytes = xmlencoding::Encode(doc.DocumentText().view(), xmlencoding::kCodePageUtf8, &lossy);
    int error = 0;
    if (atomicfile::WriteFile(path.ToUtf8(), bytes, atomicfile::kPrivateMode, &error)) return true;
    // The cause is the system's message for the error code that WriteFile reported.
    if (cause) *cause = CString::FromUtf8(std::strerror(error));
    return false;
}

}  // namespace exchange
