#pragma once

// URL builders: a URL assembled from its RFC 3986 parts, with optional percent-encoding
// of the path and the query.
//
// The full form, URLWithSchemeAuthorityPathEncodePathQueryEncodeQueryFragment, takes
// every part; the short forms pass an empty query or fragment and fix the flags by their
// names ("NotToBeEncoded" passes that part as it is). A null or empty scheme gives
// std::nullopt; a null authority, path, query or fragment counts as empty, and an empty
// one is left out with its delimiter ("//", "?", "#"). With an authority the path must be
// empty or begin with "/", without one it must not begin with "//". The authority and
// the fragment are never encoded. The result is std::nullopt when the assembled text is
// no URL by RFC 3986 (for example a blank in a part that was not encoded).

#include "foundation/export.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace QKFoundation {

QKFOUNDATION_EXPORT std::optional<QUrl> URLWithSchemeAuthorityPath(const QString& scheme, const QString& authority, const QString& path);
QKFOUNDATION_EXPORT std::optional<QUrl> URLWithSchemeAuthorityPathQuery(const QString& scheme, const QString& authority,
                                                                        const QString& path, const QString& query);
QKFOUNDATION_EXPORT std::optional<QUrl> URLWithSchemeAuthorityPathQueryFragment(const QString& scheme, const QString& authority,
                                                                                const QString& path, const QString& query,
                                                                                const QString& fragment);
QKFOUNDATION_EXPORT std::optional<QUrl> URLWithSchemeAuthorityPathQueryNotToBeEncoded(const QString& scheme, const QString& authority,
                                                                                      const QString& path, const QString& query);
QKFOUNDATION_EXPORT std::optional<QUrl> URLWithSchemeAuthorityPathQueryNotToBeEncodedFragment(const QString& scheme,
                                                                                              const QString& authority, const QString& path,
                                                                                              const QString& query,
                                                                                              const QString& fragment);
QKFOUNDATION_EXPORT std::optional<QUrl> URLWithSchemeAuthorityPathNotToBeEncoded(const QString& scheme, const QString& authority,
                                                                                 const QString& path);
QKFOUNDATION_EXPORT std::optional<QUrl> URLWithSchemeAuthorityPathNotToBeEncodedQuery(const QString& scheme, const QString& authority,
                                                                                      const QString& path, const QString& query);
QKFOUNDATION_EXPORT std::optional<QUrl> URLWithSchemeAuthorityPathNotToBeEncodedQueryFragment(const QString& scheme,
                                                                                              const QString& authority, const QString& path,
                                                                                              const QString& query,
                                                                                              const QString& fragment);
QKFOUNDATION_EXPORT std::optional<QUrl> URLWithSchemeAuthorityPathNotToBeEncodedQueryNotToBeEncoded(const QString& scheme,
                                                                                                    const QString& authority,
                                                                                                    const QString& path,
                                                                                                    const QString& query);
QKFOUNDATION_EXPORT std::optional<QUrl>
URLWithSchemeAuthorityPathNotToBeEncodedQueryNotToBeEncodedFragment(const QString& scheme, const QString& authority, const QString& path,
                                                                    const QString& query, const QString& fragment);
QKFOUNDATION_EXPORT std::optional<QUrl> URLWithSchemeAuthorityPathEncodePathQueryEncodeQueryFragment(const QString& scheme,
                                                                                                     const QString& authority,
                                                                                                     const QString& path, bool encodePath,
                                                                                                     const QString& query, bool encodeQuery,
                                                                                                     const QString& fragment);

} // namespace QKFoundation
