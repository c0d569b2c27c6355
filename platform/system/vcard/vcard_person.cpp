/*
 * Turns the properties of one parsed card into a record holding either a person or a group.
 * recordFromCard() first settles the identifier, then lets isGroupKind() choose the branch; a
 * group card goes to groupFromCard() and leaves the person part at its defaults. For a person, one
 * pass collects the custom labels before the main pass maps each property through the helpers
 * above it. Property and group names are compared on the reader's terms: names arrive upper-cased,
 * group prefixes as written. No state is kept between calls apart from constant tables.
 */
#include "system/vcard/vcard_person.h"

#include <QHash>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace velmor {

namespace {

const QString kUrnUuid = QStringLiteral("urn:uuid:");

// The text with its escapes resolved; a text without any is shared, not copied.
QString unescaped(const QString& text)
{
    return text.contains(u'\\') ? unescapeVCardText(text) : text;
}

// N's components may each hold a list; its parts read as one text.
QString joinedComponent(const QStringList& components, qsizetype index)
{
    // value() yields an empty string past the end of the list, so an N line with fewer than five
    // components is harmless. A list such as "Ann,Marie" becomes "Ann Marie".
    const QString component = components.value(index);
    return splitVCardValue(component, u',').join(u' ');
}

// A picture embedded in the card: base64 bytes or a data: URI. Any other URI (a file, a
// web address) is never read: a card must not make the program open anything.
void takePhoto(const VCardProperty& property, const VCardMappingLimits& limits, VCardPerson* person, QStringList* problems)
{
    // The first picture accepted wins. One that was rejected or decoded to nothing leaves
    // imageData empty, so a later PHOTO line still gets its turn. `problems` must not be null, as
    // rejections append to it unchecked.
    if (!person->imageData.isEmpty())
        return;
    QByteArray data;
    if (property.isBinary) {
        data = property.bytes;
    } else {
        const QString value = property.value.trimmed();
        if (!value.startsWith(u"data:", Qt::CaseInsensitive)) {
            if (!value.isEmpty())
                problems->append(QStringLiteral("picture at a URI not fetched"));
            return;
        }
        const qsizetype comma = value.indexOf(u',');
        if (comma < 0)
            return;
        // The value starts with "data:", five characters without a comma, so `comma` is at least 5
        // and the length cannot be negative.
        const QStringView header = QStringView(value).sliced(5, comma - 5);
        const QStringView payload = QStringView(value).sliced(comma + 1);
        // Estimates the decoded size, three bytes for every four base64 characters, to refuse a
        // huge payload before decoding it. Padding can make the estimate up to two bytes too high,
        // hence the slack: with a limit of 4, "AAAAAA==" is estimated at 6, passes since 6 is not
        // over 7, and decodes to 4 bytes.
        if (payload.size() / 4 * 3 > limits.maxPhotoBytes + 3) {
            problems->append(QStringLiteral("picture of about %1 bytes over the limit of %2 bytes left out")
                                 .arg(payload.size() / 4 * 3)
                                 .arg(limits.maxPhotoBytes));
            return;
        }
        if (header.endsWith(u";base64", Qt::CaseInsensitive))
            data = QByteArray::fromBase64(payload.toLatin1());
        else
            data = QByteArray::fromPercentEncoding(payload.toUtf8());
    }
    // The exact check, needed after the estimate's slack; for bytes the reader already decoded it
    // is the only one.
    if (data.size() > limits.maxPhotoBytes) {
        problems->append(
            QStringLiteral("picture of %1 bytes over the limit of %2 bytes left out").arg(data.size()).arg(limits.maxPhotoBytes));
        return;
    }
    person->imageData = data;
}

// The number as written; of a "tel:" URI its number part, without the parameters that
// follow it (";ext=42", ";phone-context=..."), which are no digits to dial.
QString telValue(const VCardProperty& property)
{
    // "tel:+1-555-0100;ext=42" gives "+1-555-0100", while a value without the scheme keeps any ';'
    // it has. A bare "tel:" gives an empty text, which makes recordFromCard() drop the line.
    QString value = unescaped(property.value).trimmed();
    if (value.startsWith(u"tel:", Qt::CaseInsensitive)) {
        value.remove(0, 4);
        value.truncate(value.indexOf(u';') < 0 ? value.size() : value.indexOf(u';'));
        value = value.trimmed();
    }
    return value;
}

// Compares with '0' to '9' rather than using QChar::isDigit(), which also accepts the digits of
// other scripts. "+1 555-0100" gives "15550100".
QString asciiDigits(const QString& text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    return digits;
}

bool isGroupKind(const VCardCard& card)
{
    for (const VCardProperty& property : card.properties)
        if ((property.name == "KIND"_L1 || property.name == "X-ADDRESSBOOKSERVER-KIND"_L1) &&
            property.value.trimmed().compare(u"group", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Members are stored in normalized form, in card order and with duplicates kept, but `uid` is
// stored as passed in. Put a UID through normalizedUid() before matching it against memberUids.
VCardGroupCard groupFromCard(const VCardCard& card, const QString& uid)
{
    VCardGroupCard group;
    group.uid = uid;
    // Optional, so that an empty FN line can be told from a missing one.
    std::optional<QString> formatted;
    QString family;
    for (const VCardProperty& property : card.properties) {
        if (property.name == "FN"_L1 && !formatted)
            formatted = unescaped(property.value).trimmed();
        else if (property.name == "N"_L1 && family.isEmpty())
            family = joinedComponent(splitVCardValue(property.value, u';'), 0).trimmed();
        else if (property.name == "MEMBER"_L1 || property.name == "X-ADDRESSBOOKSERVER-MEMBER"_L1)
            group.memberUids.append(normalizedUid(unescaped(property.value)));
    }
    // An FN line names the group, even an empty one; without it the family name does.
    if (formatted)
        group.name = formatted;
    else if (!family.isEmpty())
        group.name = family;
    return group;
}

// The X-ABLabel text of the TEL line's group wins over the standard label its TYPE values
// name (kABPhoneProperty when they name none).
QString phoneLabel(const VCardProperty& tel, const QString& groupLabel)
{
    if (!groupLabel.isEmpty())
        return groupLabel;
    // One bit for each type, so the order and repetition of TYPE values do not matter; "cell" and
    // "mobile" share a bit.
    enum Type : unsigned { Fax = 1, Home = 2, Work = 4, Pager = 8, IPhone = 16, Mobile = 32, Main = 64, Other = 128 };
    static const struct {
        QLatin1StringView name;
        unsigned type;
    } types[] = {{"fax"_L1, Fax},     {"home"_L1, Home},     {"work"_L1, Work}, {"pager"_L1, Pager}, {"iphone"_L1, IPhone},
                 {"cell"_L1, Mobile}, {"mobile"_L1, Mobile}, {"main"_L1, Main}, {"x-main"_L1, Main}, {"other"_L1, Other}};
    unsigned has = 0;
    for (const VCardParameter& parameter : tel.parameters)
        if (parameter.name == "TYPE"_L1)
            for (const auto& type : types)
                if (parameter.value.compare(type.name, Qt::CaseInsensitive) == 0)
                    has |= type.type;
    // The order of these tests is the priority. "home,fax" sets 2 and 1 and becomes the home fax
    // label; "cell,work" sets 32 and 4 and becomes mobile, because that is tested before work.
    // Moving a test changes the labels of numbers with several types.
    if (has & Fax) {
        if (has & Home)
            return kABPhoneHomeFAXLabel;
        if (has & Work)
            return kABPhoneWorkFAXLabel;
        return kABPhoneOtherFAXLabel;
    }
    if (has & Pager)
        return kABPhonePagerLabel;
    if (has & IPhone)
        return kABPhoneiPhoneLabel;
    if (has & Mobile)
        return kABPhoneMobileLabel;
    if (has & Main)
        return kABPhoneMainLabel;
    if (has & Work)
        return kABPhoneWorkLabel;
    if (has & Home)
        return kABPhoneHomeLabel;
    if (has & Other)
        return kABOtherLabel;
    return kABPhoneProperty;
}

} // namespace

// Trims first, so that leading blanks cannot hide the prefix. The prefix matches in any letter
// case, but the rest keeps its case: " URN:UUID:Ab-1 " gives "Ab-1".
QString normalizedUid(const QString& uid)
{
    const QString trimmed = uid.trimmed();
    return trimmed.startsWith(kUrnUuid, Qt::CaseInsensitive) ? trimmed.mid(kUrnUuid.size()) : trimmed;
}

VCardRecord recordFromCard(const VCardCard& card, const QString& fallbackUid, const VCardMappingLimits& limits, QStringList* problems)
{
    VCardRecord record;
    QString uid;
    for (const VCardProperty& property : card.properties)
        if (property.name == "UID"_L1) {
            // Only the first UID line counts; if it is blank, the fallback is used even when
            // another follows.
            uid = unescaped(property.value).trimmed();
            break;
        }
    if (uid.isEmpty())
        uid = fallbackUid;

    if (isGroupKind(card)) {
        record.kind = VCardRecord::Kind::Group;
        record.group = groupFromCard(card, uid);
        return record;
    }

    VCardPerson& person = record.person;
    person.uid = uid;
    // The address book's own labels travel as "itemN.X-ABLabel" beside "itemN.TEL".
    QHash<QString, QString> groupLabels;
    // A pass of its own, because a label line may come after its TEL line. Group names are
    // lower-cased here and at the look-up, so "Item1" and "item1" meet; if a group has two labels,
    // the last one stays.
    for (const VCardProperty& property : card.properties)
        if (property.name == "X-ABLABEL"_L1 && !property.group.isEmpty())
            groupLabels.insert(property.group.toLower(), unescaped(property.value).trimmed());

    bool hasName = false;
    QString formatted;
    QSet<QString> categories;
    for (const VCardProperty& property : card.properties) {
        const QString& name = property.name;
        if (name == "N"_L1 && !hasName) {
            const QStringList components = splitVCardValue(property.value, u';');
            person.lastName = joinedComponent(components, 0);
            person.firstName = joinedComponent(components, 1);
            person.middleName = joinedComponent(components, 2);
            person.title = joinedComponent(components, 3);
            person.suffix = joinedComponent(components, 4);
            const QString all = person.lastName + person.firstName + person.middleName + person.title + person.suffix;
            // An N line of blanks alone, such as "N:;;;;", leaves this false, so a later N line
            // may still supply the name, or else FN does below.
            hasName = !all.trimmed().isEmpty();
        } else if (name == "FN"_L1 && formatted.isEmpty()) {
            formatted = unescaped(property.value).trimmed();
        } else if (name == "ORG"_L1 && !person.organization) {
            // Keeps the first component only: "Acme;Sales" gives "Acme". The optional is set even
            // by an empty value, so later ORG lines are ignored.
            person.organization = splitVCardValue(property.value, u';').value(0);
        } else if (name == "NICKNAME"_L1 && !person.nickname) {
            person.nickname = splitVCardValue(property.value, u',').join(QStringLiteral(", "));
        } else if (name == "X-MAIDENNAME"_L1 && !person.maidenName) {
            person.maidenName = unescaped(property.value);
        } else if (name == "EMAIL"_L1) {
            QString email = unescaped(property.value).trimmed();
            if (email.startsWith(u"mailto:", Qt::CaseInsensitive))
                email.remove(0, 7);
            if (!email.isEmpty())
                person.emails.append(email);
        } else if (name == "TEL"_L1) {
            VCardPhone phone;
            phone.value = telValue(property);
            if (phone.value.isEmpty())
                continue;
            // A group without a label line looks up as an empty string, which makes phoneLabel()
            // fall back to the TYPE values.
            phone.label = phoneLabel(property, property.group.isEmpty() ? QString() : groupLabels.value(property.group.toLower()));
            phone.digits = asciiDigits(phone.value);
            person.phones.append(std::move(phone));
        } else if (name == "PHOTO"_L1) {
            takePhoto(property, limits, &person, problems);
        } else if (name == "CATEGORIES"_L1) {
            for (const QString& category : splitVCardValue(property.value, u',')) {
                const QString trimmed = category.trimmed();
                // The set spots duplicates across all CATEGORIES lines while the list keeps
                // first-seen order. Letter case counts, so "Work" and "work" are both kept.
                if (!trimmed.isEmpty() && !categories.contains(trimmed)) {
                    categories.insert(trimmed);
                    person.categories.append(trimmed);
                }
            }
        }
    }
    // A card with only a formatted name (N is optional in 4.0) is still found by it; a
    // company card whose FN repeats the organisation keeps its name empty.
    if (!hasName && !formatted.isEmpty() && formatted != person.organization.value_or(QString()).trimmed())
        person.firstName = formatted;
    return record;
}

} // namespace velmor
