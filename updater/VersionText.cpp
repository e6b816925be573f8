/*
 * Validates, splits and compares the version texts that the updater reads. IsUsableVersionText
 * checks the length and a fixed character set. CompareVersions cuts both texts at dots with
 * SplitAtDots and compares them part by part through DecimalValue, so "1.2.10" is newer than
 * "1.2.9". HexVersionValue reads the keyboard's hexadecimal firmware version on its own terms.
 */
#include "updater/VersionText.h"

#include <climits>
#include <vector>

namespace updater {
namespace {

bool IsVersionChar(char16_t ch) noexcept {
    return (ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || ch == u'.' ||
           ch == u'_' || ch == u'-';
}

// Yields one part per dot plus one, keeping empty parts: "1..2" gives "1", "", "2", and an empty
// text gives a single empty part.
std::vector<CString> SplitAtDots(const CString& text) {
    std::vector<CString> parts;
    int start = 0;
    for (;;) {
        const int dot = text.Find(u'.', start);
        if (dot < 0) {
            parts.push_back(text.Mid(start));
            return parts;
        }
        parts.push_back(text.Mid(start, dot - start));
        start = dot + 1;
    }
}

}  // namespace

bool IsUsableVersionText(const CString& text) noexcept {
    const int length = text.GetLength();
    if (length < 1 || length > kMaxVersionLength) return false;
    // Both consist only of allowed characters, so they are turned away by name.
    if (text == u"." || text == u"..") return false;
    for (int i = 0; i < length; ++i) {
        if (!IsVersionChar(text.GetAt(i))) return false;
    }
    return true;
}

int CompareVersions(const CString& current, const CString& latest) {
    const std::vector<CString> a = SplitAtDots(current);
    const std::vector<CString> b = SplitAtDots(latest);
    // "1.2" against "1.2.0" is kNotComparable, not equal.
    if (a.size() != b.size()) return kNotComparable;
    for (size_t i = 0; i < a.size(); ++i) {
        // A part without leading digits counts as 0, so "1.beta" and "1.0" compare equal.
        const int x = DecimalValue(a[i]);
        const int y = DecimalValue(b[i]);
        if (x != y) return y > x ? kLatestIsNewer : kCurrentIsNewer;
    }
    return kVersionsEqual;
}

int DecimalValue(const CString& text) noexcept {
    int i = 0;
    const int length = text.GetLength();
    while (i < length && (text.GetAt(i) == u' ' || text.GetAt(i) == u'\t')) ++i;
    bool negative = false;
    if (i < length && (text.GetAt(i) == u'+' || text.GetAt(i) == u'-')) negative = text.GetAt(i++) == u'-';
    long long value = 0;
    for (; i < length && text.GetAt(i) >= u'0' && text.GetAt(i) <= u'9'; ++i) {
        value = value * 10 + (text.GetAt(i) - u'0');
        // Stopping just past INT_MAX + 1 keeps the long long from overflowing on long digit runs.
        // It still lets "-2147483648" reach INT_MIN exactly, while "99999999999" clamps to
        // INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace updater

namespace updater {

int HexVersionValue(const CString& text) noexcept {
    int i = 0;
    const int length = text.GetLength();
    // A bare "0x" (length 2) is not taken as a prefix, and it then fails on the "x".
    if (length > 2 && text.GetAt(0) == u'0' && (text.GetAt(1) == u'x' || text.GetAt(1) == u'X')) i = 2;
    // With at most seven digits the value stays within 0xFFFFFFF, so the int cannot overflow; an
    // empty text gives -1.
    if (i == length || length - i > 7) return -1;
    int value = 0;
    for (; i < length; ++i) {
        const char16_t c = text.GetAt(i);
        int digit = 0;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return -1;
        // "1A3" gives 1*256 + 10*16 + 3 = 419.
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace updater
