/*
 * Checks the URL builders by what they return: a URL compared in its encoded text, or an empty
 * optional where the parts make no URL. The cases go from well-formed parts, through the rules
 * between scheme, authority and path, to the encoding of each variant and the characters refused.
 * The tests share no state, so their order does not matter.
 */
#include "foundation/url_builders.h"

#include <gtest/gtest.h>

namespace {

using namespace QKFoundation;

// FullyEncoded keeps the percent escapes, so a blank shows as "%20" in the result. A refusal
// becomes "<null>", which keeps it apart from an empty URL and lets EXPECT_EQ print both outcomes.
std::string text(const std::optional<QUrl>& url)
{
    return url ? url->toString(QUrl::FullyEncoded).toStdString() : std::string("<null>");
}

// The examples of RFC 3986, sections 1.1.2 and 3, built from their parts.
TEST(URLBuilders, BuildsTheRfc3986Examples)
{
    struct Case {
        const char* scheme;
        // Empty for the forms without "//": the path then follows the colon directly, as in
        // "tel:+1-816-555-1212".
        const char* authority;
        const char* path;
        // Empty means no query or fragment: the expected text then has no bare "?" or "#".
        const char* query;
        const char* fragment;
        const char* expected;
    };
    const Case cases[] = {
        {"ftp", "ftp.is.co.za", "/rfc/rfc1808.txt", "", "", "ftp://ftp.is.co.za/rfc/rfc1808.txt"},
        {"http", "www.ietf.org", "/rfc/rfc2396.txt", "", "", "http://www.ietf.org/rfc/rfc2396.txt"},
        {"ldap", "[2001:db8::7]", "/c=GB", "objectClass?one", "", "ldap://[2001:db8::7]/c=GB?objectClass?one"},
        {"mailto", "", "John.Doe@example.com", "", "", "mailto:John.Doe@example.com"},
        {"news", "", "comp.infosystems.www.servers.unix", "", "", "news:comp.infosystems.www.servers.unix"},
        {"tel", "", "+1-816-555-1212", "", "", "tel:+1-816-555-1212"},
        {"telnet", "192.0.2.16:80", "/", "", "", "telnet://192.0.2.16:80/"},
        {"urn", "", "oasis:names:specification:docbook:dtd:xml:4.1.2", "", "", "urn:oasis:names:specification:docbook:dtd:xml:4.1.2"},
        {"foo", "example.com:8042", "/over/there", "name=ferret", "nose", "foo://example.com:8042/over/there?name=ferret#nose"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(URLWithSchemeAuthorityPathQueryFragment(c.scheme, c.authority, c.path, c.query, c.fragment)), c.expected);
        // Nothing in these parts needs an escape, so the variant that encodes nothing must give
        // the same URL as the one above.
        EXPECT_EQ(
            text(URLWithSchemeAuthorityPathNotToBeEncodedQueryNotToBeEncodedFragment(c.scheme, c.authority, c.path, c.query, c.fragment)),
            c.expected);
    }
}

TEST(URLBuilders, ChecksThePathAgainstTheAuthority)
{
    EXPECT_FALSE(URLWithSchemeAuthorityPath("file", "", "//server/share")); // "//" would read as an authority
    EXPECT_FALSE(URLWithSchemeAuthorityPath("file", QString(), "//server/share"));
    EXPECT_FALSE(URLWithSchemeAuthorityPath("http", "example.com", "index.html"));
    // After an authority the path may be empty, and no "/" is added for it. A null QString counts
    // as empty.
    EXPECT_EQ(text(URLWithSchemeAuthorityPath("http", "example.com", "")), "http://example.com");
    EXPECT_EQ(text(URLWithSchemeAuthorityPath("http", "example.com", QString())), "http://example.com");
    // With an empty authority the "//" is left out, not written with nothing behind it.
    EXPECT_EQ(text(URLWithSchemeAuthorityPath("example", "", "/etc/hosts")), "example:/etc/hosts");
    EXPECT_FALSE(URLWithSchemeAuthorityPath("", "example.com", "/"));
    EXPECT_FALSE(URLWithSchemeAuthorityPath(QString(), "example.com", "/"));
}

TEST(URLBuilders, EncodesOnlyWhatTheFormSays)
{
    EXPECT_EQ(text(URLWithSchemeAuthorityPathQuery("http", "example.com", "/a b", "q=a b")), "http://example.com/a%20b?q=a%20b");
    // The path is taken as it stands. Encoding its "%" once more would give "/a%2520b".
    EXPECT_EQ(text(URLWithSchemeAuthorityPathNotToBeEncodedQuery("http", "example.com", "/a%20b", "q=a b")),
              "http://example.com/a%20b?q=a%20b");
    EXPECT_EQ(text(URLWithSchemeAuthorityPathQueryNotToBeEncoded("http", "example.com", "/a b", "q=a%20b")),
              "http://example.com/a%20b?q=a%20b");
    // Unencoded blanks make the text no URL.
    EXPECT_FALSE(URLWithSchemeAuthorityPathNotToBeEncodedQueryNotToBeEncoded("http", "example.com", "/a b", "q=1"));
    // The path is good here, so the refusal comes from the blank in the query alone.
    EXPECT_FALSE(URLWithSchemeAuthorityPathNotToBeEncodedQueryNotToBeEncoded("http", "example.com", "/a", "q=a b"));
    // The fragment is never encoded.
    EXPECT_FALSE(URLWithSchemeAuthorityPathQueryFragment("http", "example.com", "/", "", "a b"));
    // The flags belong to the path and the query in turn. The query's is false, so the blank in "x
    // y" stays and the whole URL is refused, although the path could be encoded.
    EXPECT_EQ(text(URLWithSchemeAuthorityPathEncodePathQueryEncodeQueryFragment("http", "example.com", "/a b", true, "x y", false, "f")),
              "<null>");
    EXPECT_EQ(text(URLWithSchemeAuthorityPathEncodePathQueryEncodeQueryFragment("http", "example.com", "/a b", true, "x y", true, "f")),
              "http://example.com/a%20b?x%20y#f");
}

TEST(URLBuilders, RefusesWhatRfc3986DoesNotAllow)
{
    // Each entry has one bad part among good ones, so a URL that gets through points to the rule
    // that did not hold.
    const std::optional<QUrl> refused[] = {
        URLWithSchemeAuthorityPathNotToBeEncoded("http", "example.com", "/a[1]"), // brackets only in a host
        URLWithSchemeAuthorityPathNotToBeEncoded("http", "example.com", "/100%"), // a broken escape
        URLWithSchemeAuthorityPathNotToBeEncoded("http", "example.com", "/a|b"),
        URLWithSchemeAuthorityPathQueryFragment("http", "example.com", "/", "", "a#b"), // a second "#"
        URLWithSchemeAuthorityPathQueryNotToBeEncoded("http", "example.com", "/", "a\"b"),
        URLWithSchemeAuthorityPath("1http", "example.com", "/"), // a scheme begins with a letter
        URLWithSchemeAuthorityPath("ht tp", "example.com", "/"),
        URLWithSchemeAuthorityPath("http", "exa mple.com", "/"),
        URLWithSchemeAuthorityPath("http", "example.com:port", "/"),
    };
    for (const std::optional<QUrl>& url : refused)
        EXPECT_FALSE(url) << text(url);
}

} // namespace
