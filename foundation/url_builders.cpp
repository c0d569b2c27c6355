/*
 * Builds a URL by joining its parts into one text and returning it only when two checks pass. The
 * short forms forward to the one full builder, so its rules on paths, encoding and delimiters hold
 * for them too. That builder tests the raw path, encodes what the flags ask for, joins the text,
 * and then has the helpers above it check scheme, path, query and fragment character by character.
 * QUrl parses last and judges the authority. Nothing is shared between calls, and a failure at any
 * step gives std::nullopt without a reason.
 */
#include "foundation/url_builders.h"

#include "foundation/string_extensions.h"

#include <algorithm>

namespace QKFoundation {
namespace {

// ASCII letters only, unlike QChar::isLetter(), which would let a letter such as "é" into a URI
// unescaped.
bool isAlpha(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(QChar c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A letter must come first, then letters, digits, "+", "-" or "." may follow: "svn+ssh" passes,
// "1a" and an empty scheme do not.
bool isValidScheme(QStringView scheme)
{
    if (scheme.isEmpty() || !isAlpha(scheme.front()))
        return false;
    return std::all_of(scheme.begin(), scheme.end(),
                       [](QChar c) { return isAlpha(c) || isDigit(c) || c == u'+' || c == u'-' || c == u'.'; });
}

// Characters of a path, query or fragment: pchar ("%" escapes, unreserved, sub-delims,
// ":" and "@"), "/" and, outside the path, "?".
bool isValidComponent(QStringView text, bool allowQuestionMark)
{
    // "#", "[", "]", blanks and non-ASCII characters are missing here, so each makes a component
    // invalid unless it is percent-encoded.
    static const QStringView kOthers = u"-._~!$&'()*+,;=:@/";
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'%') {
            // Both digits must exist before they are read. In "%4" the size is 2 and i + 2 is 2,
            // so it is refused; "%41" has size 3 and goes on to the digit test.
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return false;
            // Skips the two digits; the loop's own increment then moves past the last one.
            i += 2;
        } else if (!(isAlpha(c) || isDigit(c) || kOthers.contains(c) || (allowQuestionMark && c == u'?'))) {
            return false;
        }
    }
    // An empty component gets here without entering the loop, so a part that is left out counts as
    // valid.
    return true;
}

// RFC 3986 on the parts that follow the authority; the authority itself is left to the
// URL parser, which checks hosts, ports and user information in strict mode.
bool isValidUriText(const QString& text, qsizetype schemeLength)
{
    // The scheme is cut by the caller's length, not at the first colon. A scheme given as "a:b"
    // therefore fails here instead of passing as "a" with a path that starts with "b".
    if (!isValidScheme(QStringView(text).left(schemeLength)))
        return false;
    QStringView rest = QStringView(text).mid(schemeLength + 1);
    QStringView fragment;
    // The fragment has to come off before the query, because it may itself hold a "?": "/a#b?c" is
    // path "/a" with fragment "b?c" and no query. A second "#" stays in the fragment and fails
    // there.
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0) {
        fragment = rest.mid(hash + 1);
        rest = rest.left(hash);
    }
    QStringView query;
    // Splits at the first "?"; later ones belong to the query, which allows them.
    const qsizetype question = rest.indexOf(u'?');
    if (question >= 0) {
        query = rest.mid(question + 1);
        rest = rest.left(question);
    }
    // Steps over the authority to the path: "//host:80/a" leaves "/a", and "//host" leaves an
    // empty path.
    if (rest.startsWith(u"//")) {
        const qsizetype slash = rest.indexOf(u'/', 2);
        rest = slash < 0 ? QStringView() : rest.mid(slash);
    }
    return isValidComponent(rest, false) && isValidComponent(query, true) && isValidComponent(fragment, true);
}

} // namespace

std::optional<QUrl> URLWithSchemeAuthorityPathEncodePathQueryEncodeQueryFragment(const QString& scheme, const QString& authority,
                                                                                 const QString& path, bool encodePath, const QString& query,
                                                                                 bool encodeQuery, const QString& fragment)
{
    if (scheme.isEmpty())
        return std::nullopt;
    const bool hasAuthority = !authority.isEmpty();
    // Keeps the joined text from being read differently from its parts. Authority "host" with path
    // "a" would merge into "//hosta", and without an authority the path "//a/b" would turn "a"
    // into the host.
    if (hasAuthority ? !(path.isEmpty() || path.startsWith(u'/')) : path.startsWith(QStringLiteral("//")))
        return std::nullopt;

    const QString encodedPath = encodePath ? urlPathEncodedString(path) : path;
    const QString encodedQuery = encodeQuery ? urlQueryEncodedString(query) : query;
    QString text = scheme + u':';
    if (hasAuthority)
        text += QStringLiteral("//") + authority;
    text += encodedPath;
    if (!query.isEmpty())
        text += u'?' + encodedQuery;
    if (!fragment.isEmpty())
        text += u'#' + fragment;
    // Runs before QUrl sees the text, so a bad character in the path, query or fragment is refused
    // whatever the parser would make of it.
    if (!isValidUriText(text, scheme.size()))
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QUrl> URLWithSchemeAuthorityPath(const QString& scheme, const QString& authority, const QString& path)
{
    // The query flag has no effect here, since an empty query is never appended.
    return URLWithSchemeAuthorityPathEncodePathQueryEncodeQueryFragment(scheme, authority, path, true, {}, true, {});
}

std::optional<QUrl> URLWithSchemeAuthorityPathQuery(const QString& scheme, const QString& authority, const QString& path,
                                                    const QString& query)
{
    return URLWithSchemeAuthorityPathEncodePathQueryEncodeQueryFragment(scheme, authority, path, true, query, true, {});
}

std::optional<QUrl> URLWithSchemeAuthorityPathQueryFragment(const QString& scheme, const QString& authority, const QString& path,
                                                            const QString& query, const QString& fragment)
{
    return URLWithSchemeAuthorityPathEncodePathQueryEncodeQueryFragment(scheme, authority, path, true, query, true, fragment);
}

// The path is still encoded, but the query must already be valid: "q=a%20b" goes in unchanged,
// while "q=a b" gives std::nullopt.
std::optional<QUrl> URLWithSchemeAuthorityPathQueryNotToBeEncoded(const QString& scheme, const QString& authority, const QString& path,
                                                                  const QString& query)
{
    return URLWithSchemeAuthorityPathEncodePathQueryEncodeQueryFragment(scheme, authority, path, true, query, false, {});
}

std::optional<QUrl> URLWithSchemeAuthorityPathQueryNotToBeEncodedFragment(const QString& scheme, const QString& authority,
                                                                          const QString& path, const QString& query,
                                                                          const QString& fragment)
{
    return URLWithSchemeAuthorityPathEncodePathQueryEncodeQueryFragment(scheme, authority, path, true, query, false, fragment);
}

// The path must arrive with its escapes in place; a stray "%" as in "/50%" is refused.
std::optional<QUrl> URLWithSchemeAuthorityPathNotToBeEncoded(const QString& scheme, const QString& authority, const QString& path)
{
    return URLWithSchemeAuthorityPathEncodePathQueryEncodeQueryFragment(scheme, authority, path, false, {}, true, {});
}

std::optional<QUrl> URLWithSchemeAuthorityPathNotToBeEncodedQuery(const QString& scheme, const QString& authority, const QString& path,
                                                                  const QString& query)
{
    return URLWithSchemeAuthorityPathEncodePathQueryEncodeQueryFragment(scheme, authority, path, false, query, true, {});
}

std::optional<QUrl> URLWithSchemeAuthorityPathNotToBeEncodedQueryFragment(const QString& scheme, const QString& authority,
                                                                          const QString& path, const QString& query,
                                                                          const QString& fragment)
{
    return URLWithSchemeAuthorityPathEncodePathQueryEncodeQueryFragment(scheme, authority, path, false, query, true, fragment);
}

std::optional<QUrl> URLWithSchemeAuthorityPathNotToBeEncodedQueryNotToBeEncoded(const QString& scheme, const QString& authority,
                                                                                const QString& path, const QString& query)
{
    return URLWithSchemeAuthorityPathEncodePathQueryEncodeQueryFragment(scheme, authority, path, false, query, false, {});
}

// No part is altered, so each one must already be in its final form.
std::optional<QUrl> URLWithSchemeAuthorityPathNotToBeEncodedQueryNotToBeEncodedFragment(const QString& scheme, const QString& authority,
                                                                                        const QString& path, const QString& query,
                                                                                        const QString& fragment)
{
    return URLWithSchemeAuthorityPathEncodePathQueryEncodeQueryFragment(scheme, authority, path, false, query, false, fragment);
}

} // namespace QKFoundation
