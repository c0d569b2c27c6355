/*
 * Makes the full hash from picture data, or takes one over as text, and tests whether a text has
 * the form of one.
 */
#include "localusers/BJHash.h"

#include <openssl/evp.h>

bool BJHash::initWithData(const QByteArray& data, const std::optional<QString>& fileExtension)
{
    m_fullHash = fullHashOfData(data);
    m_fileExtension = fileExtension;
    if (fileExtension)
        m_fullHash += u'.' + *fileExtension;
    return true;
}

bool BJHash::initWithFullHash(const QString& fullHash)
{
    m_fullHash = fullHash;
    const qsizetype dot = fullHash.lastIndexOf(u'.');
    // Text without a dot gives an extension that is present but empty, whereas initWithData()
    // without one leaves it unset.
    m_fileExtension = dot < 0 ? QString() : fullHash.mid(dot + 1);
    return true;
}

QString BJHash::fullHashOfData(const QByteArray& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed digest gives an empty text, which isWellFormedFullHash() refuses.
    if (EVP_Digest(data.constData(), static_cast<size_t>(data.size()), digest, &length, EVP_sha1(), nullptr) != 1)
        return {};
    QString text;
    text.reserve(40);
    // A byte below 16 gives one digit: 0x0a becomes "a", 0x1f becomes "1f".
    for (unsigned int i = 0; i < length; ++i)
        text += QString::number(digest[i], 16);
    return text;
}

bool BJHash::isWellFormedFullHash(QStringView text)
{
    if (text.size() < 20 || text.size() > 40)
        return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}
