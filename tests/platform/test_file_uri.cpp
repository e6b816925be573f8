// The file chooser answers with URIs; only well-formed local ones become
// paths, and never one that would name another file to the system.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/FileUri_p.h"

TEST(FileUri, OnlyWellFormedLocalUrisBecomePaths) {
    struct Case {
        std::string uri;
        std::string path;
    };
    const Case cases[] = {
        {"file:///home/u/My%20keys.xml", "/home/u/My keys.xml"},
        {"file://localhost/tmp/a", "/tmp/a"},
        {"file:///tmp/%C3%A9t%c3%a9", "/tmp/\xc3\xa9t\xc3\xa9"},
        {"file://server/share/a", ""},
        {"http:///tmp/a", ""},
        {"file://relative", ""},
        {std::string("file:///tmp/a%00.xml"), ""},  // would open /tmp/a
        {"file:///tmp/a%-1", ""},                   // not two hexadecimal digits
        {"file:///tmp/a% 1", ""},
        {"file:///tmp/a%4", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(portal_uri::PathFromFileUri(c.uri), c.path) << c.uri;
}
