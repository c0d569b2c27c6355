// The conversion of a number from one format into another by a line's dialling plan.
//
// The number is reduced to its dialling characters, taken apart against the plan (dial
// prefixes, country, area and company codes) and so placed in one class: an own
// extension, a number in the own area, in another area of the own country, or abroad,
// each as it came (international, dialled, from a phone book). Each class then builds
// every destination form from a fixed template.
#include "QKTelephony/QKTelephonyNumberConverter.h"
#include "QKTelephony/QKTelephonyNumberPlan_p.h"

using namespace qktelephony_detail;

namespace {

constexpr const char* kOperation = "numberByConverting:from:to:forConnectionDescription:";

// The first word of a name tells how the number came, the rest where it belongs. The origin is
// kept because it decides which parts are known and what can be reused as it stands. The switches
// in buildResult() and labelOf() have no default, so a new class must be added to both; otherwise
// it yields an empty result and the label (60).
enum class NumberClass {
    InternationalOwnExtension,
    InternationalOwnArea,
    InternationalOwnCountry,
    InternationalForeign,
    InternalExtension,
    DialledOwnExtension,
    DialledOwnArea,
    DialledOtherArea,
    DialledForeign,
    PhoneBookOwnExtension,
    PhoneBookOwnArea,
    PhoneBookOtherArea,
    PhoneBookForeign,
    PhoneBookShort,
    PhoneBookNational,
};

// A number taken apart. Only the parts of its class are set.
struct Classified {
    NumberClass kind = NumberClass::InternalExtension;
    QString extension = {};              // X: the extension within the own company's telephone system
    // Set for international and phone-book numbers; a dialled one uses the next two fields
    // instead.
    QString subscriber = {};             // S: the subscriber number within the own area
    QString subscriberWithoutLocal = {}; // S': KS without the outside-line prefix
    // For a dialled number this still starts with the outside-line prefix, for a phone-book number
    // it does not. That is why buildResult() puts the prefix in front of the one and not of the
    // other.
    QString companySubscriber = {};      // KS: S with the company code in front when it is short
    QString national = {};               // N: area code and subscriber number
    QString foreign = {};                // F: country code and the rest
    // The digits after the classifier's rewriting, which may differ from the input: an own-country
    // number with international prefix is held here in its long-distance or local form.
    // International and internal numbers leave it empty.
    QString working = {};                // x: the working number
};

// The four prefix forms, from the configured prefixes and the configuration's include.
struct Prefixes {
    // The forms with the outside-line prefix are matched against and put before dialled numbers,
    // those without it phone-book numbers. The examples below assume country code 49, area code
    // 30, company code 555, outside-line prefix 0, and the forms LDw 00, LDo 0, INw 000 and INo
    // 00.
    QString longDistanceWith;     // LDw
    QString longDistanceWithout;  // LDo
    QString internationalWith;    // INw
    QString internationalWithout; // INo

    explicit Prefixes(const NumberPlan& plan)
        : longDistanceWith(withLocalDialPrefix(plan.longDistance, plan.local, plan.include)),
          longDistanceWithout(withoutLocalDialPrefix(plan.longDistance, plan.local, plan.include)),
          internationalWith(withLocalDialPrefix(plan.international, plan.local, plan.include)),
          internationalWithout(withoutLocalDialPrefix(plan.international, plan.local, plan.include))
    {}
};

// The limit itself still counts as short: with a limit of 4, "1234" is short and "12345" is not.
bool isShort(QStringView number, std::uint32_t limit)
{
    return static_cast<std::uint64_t>(number.size()) <= limit;
}

// Peels off country, area and company code in turn; the first that does not match fixes the class.
// "+33123" is foreign with F "33123", "+4989123" own country with N "89123", "+493012345" own area
// with S "12345", and "+4930555123" the extension "123". The caller has made sure that the first
// character is the "+" dropped here.
Classified classifyInternational(QStringView digits, const NumberPlan& plan)
{
    const QStringView r0 = digits.sliced(1); // without the "+"
    if (!beginsWith(r0, plan.countryCode))
        return {.kind = NumberClass::InternationalForeign, .foreign = r0.toString()};
    const QStringView r1 = r0.sliced(plan.countryCode.size());
    if (!beginsWith(r1, plan.areaCode))
        return {.kind = NumberClass::InternationalOwnCountry, .national = r1.toString()};
    const QStringView r2 = r1.sliced(plan.areaCode.size());
    if (beginsWith(r2, plan.companyCode))
        return {.kind = NumberClass::InternationalOwnExtension, .extension = r2.sliced(plan.companyCode.size()).toString()};
    return {.kind = NumberClass::InternationalOwnArea, .subscriber = r2.toString()};
}

// Rewrites the number step by step into its shortest dialled form and stops where a code does not
// match. "0004930555123" becomes "0030555123" by the country code and "0555123" by the area code,
// and the company code then leaves the extension "123". However an own number was dialled, it thus
// ends in the same class.
Classified classifyDialled(const QString& digits, const NumberPlan& plan, const Prefixes& prefixes)
{
    const QString& local = plan.local;
    QString x = digits;
    // Tested before the long-distance prefix, because the international one may begin with it:
    // "000" starts with "00", and a number abroad would otherwise be read as one in another area.
    if (beginsWith(digits, prefixes.internationalWith)) {
        const QStringView rest = QStringView(digits).sliced(prefixes.internationalWith.size());
        if (!beginsWith(rest, plan.countryCode))
            return {.kind = NumberClass::DialledForeign, .foreign = rest.toString(), .working = x};
        // An own-country number dialled internationally: read it as dialled long-distance.
        x = prefixes.longDistanceWith + rest.sliced(plan.countryCode.size());
    }
    if (beginsWith(x, prefixes.longDistanceWith)) {
        const QStringView rest = QStringView(x).sliced(prefixes.longDistanceWith.size());
        if (!beginsWith(rest, plan.areaCode))
            return {.kind = NumberClass::DialledOtherArea, .national = rest.toString(), .working = x};
        // An own-area number dialled with area code: read it as dialled locally.
        x = local + rest.sliced(plan.areaCode.size());
    }
    if (local.isEmpty() || beginsWith(x, local)) {
        if (beginsWithCode(x, local, plan.companyCode))
            return {.kind = NumberClass::DialledOwnExtension, .extension = x.sliced(local.size() + plan.companyCode.size()), .working = x};
        // After a non-empty outside-line prefix every number is a public one, also a short
        // one (a service or emergency number); only on a line without outside-line prefix
        // is a short number an extension of the own company.
        const QString ks = (local.isEmpty() && isShort(x, plan.limit)) ? plan.companyCode + x : x;
        // With prefix 0, "0110" gives KS "0110" and S' "110". On a line without prefix and with a
        // limit of 4, "1234" gives "5551234" for both, while the working number stays "1234".
        return {.kind = NumberClass::DialledOwnArea, .subscriberWithoutLocal = ks.mid(local.size()), .companySubscriber = ks, .working = x};
    }
    // Without the outside-line prefix a number is internal, whatever its length.
    return {.kind = NumberClass::DialledOwnExtension, .extension = x, .working = x};
}

// Works like classifyDialled(), but with the prefix forms that lack the outside-line prefix, so
// the local form has no prefix at all: "004930555123" becomes "030555123", then "555123", and ends
// as the extension "123".
Classified classifyPhoneBook(const QString& digits, const NumberPlan& plan, const Prefixes& prefixes)
{
    QString x = digits;
    if (beginsWith(digits, prefixes.internationalWithout)) {
        const QStringView rest = QStringView(digits).sliced(prefixes.internationalWithout.size());
        if (!beginsWith(rest, plan.countryCode))
            return {.kind = NumberClass::PhoneBookForeign, .foreign = rest.toString(), .working = x};
        // Put back into long-distance form so that the area code test below handles both spellings
        // alike.
        x = prefixes.longDistanceWithout + rest.sliced(plan.countryCode.size());
    }
    // Without a long-distance prefix nothing marks where an area code starts. Where area codes are
    // always dialled, the length alone decides: a short number is treated as an extension, a
    // longer one as a complete national number.
    if (prefixes.longDistanceWithout.isEmpty() && plan.alwaysDialAreaCode)
        return {.kind = isShort(x, plan.limit) ? NumberClass::PhoneBookShort : NumberClass::PhoneBookNational, .working = x};
    if (beginsWith(x, prefixes.longDistanceWithout)) {
        const QStringView rest = QStringView(x).sliced(prefixes.longDistanceWithout.size());
        if (!beginsWith(rest, plan.areaCode))
            return {.kind = NumberClass::PhoneBookOtherArea, .national = rest.toString(), .working = x};
        x = rest.sliced(plan.areaCode.size()).toString();
    }
    if (beginsWith(x, plan.companyCode))
        return {.kind = NumberClass::PhoneBookOwnExtension, .extension = x.sliced(plan.companyCode.size()), .working = x};
    // Both forms are kept: with a limit of 4, "1234" stays S "1234", and KS becomes "5551234",
    // which is valid outside the company too.
    const QString ks = isShort(x, plan.limit) ? plan.companyCode + x : x;
    return {.kind = NumberClass::PhoneBookOwnArea, .subscriber = x, .companySubscriber = ks, .working = x};
}

// Lists the formats that the Builder templates can write. Their default branches take whatever is
// left over, so a format added here needs its own case there, or it comes out in the form of that
// default.
bool isSupportedDestination(QKTelephonyNumberFormat format)
{
    switch (format) {
    case QKTelephonyNumberFormat_International:
    case QKTelephonyNumberFormat_PhoneBook:
    case QKTelephonyNumberFormat_Dialable:
    case QKTelephonyNumberFormat_Dialable_External:
    case QKTelephonyNumberFormat_Dialable_LongDistance:
    case QKTelephonyNumberFormat_Dialable_International:
    case QKTelephonyNumberFormat_NoPrefixes:
    case QKTelephonyNumberFormat_NoPrefixes_International: return true;
    default: return false;
    }
}

// Only selects the wording of the trace line; these formats are refused just like unknown ones.
bool isDefinedButUnsupportedDestination(QKTelephonyNumberFormat format)
{
    switch (format) {
    case QKTelephonyNumberFormat_Unspecified:
    case QKTelephonyNumberFormat_NoNumber:
    case QKTelephonyNumberFormat_Unknown:
    case QKTelephonyNumberFormat_InternalExtension:
    case QKTelephonyNumberFormat_LocalPhoneBook:
    case QKTelephonyNumberFormat_PhoneBookWithInternalExtensionsAsDialable: return true;
    default: return false;
    }
}

// The destination templates. Each takes the forms that differ between the classes that
// share it as callables, so only the one needed is built. `e` is supported.
struct Builder {
    // Held by reference: a Builder must not outlive the plan and the prefixes it was made from.
    const NumberPlan& plan;
    const Prefixes& prefixes;
    // The destination after effectiveDestination(), so plain Dialable arrives here only when no
    // dialling setting of the plan has replaced it.
    QKTelephonyNumberFormat e;

    // An extension X of the own company.
    template <class Twelve>
    QString extension(const QString& x, Twelve twelve) const
    {
        // For X "123" the forms are "+4930555123" (international), "030555123" (phone book),
        // "0555123" (external), "0030555123" (long distance) and "0004930555123" (dialled
        // internationally). Plain Dialable is left to the caller, as inside the company the
        // extension alone may do.
        const QString &c = plan.countryCode, &a = plan.areaCode, &k = plan.companyCode;
        switch (e) {
        case QKTelephonyNumberFormat_International: return u'+' + c + a + k + x;
        case QKTelephonyNumberFormat_PhoneBook: return prefixes.longDistanceWithout + a + k + x;
        case QKTelephonyNumberFormat_Dialable: return twelve();
        case QKTelephonyNumberFormat_Dialable_External: return plan.local + k + x;
        case QKTelephonyNumberFormat_Dialable_LongDistance: return prefixes.longDistanceWith + a + k + x;
        case QKTelephonyNumberFormat_Dialable_International: return prefixes.internationalWith + c + a + k + x;
        case QKTelephonyNumberFormat_NoPrefixes: return a + k + x;
        // Reached by NoPrefixes_International only, since unsupported formats are turned away
        // before a Builder is made.
        default: return c + a + k + x;
        }
    }

    // A subscriber part P within the own area.
    template <class Twelve, class Thirteen>
    QString area(const QString& p, Twelve twelve, Thirteen thirteen) const
    {
        // P has to be free of the outside-line prefix, because the area code is put directly in
        // front of it. The two callables supply the local forms, in which the prefix and the
        // company code differ with the origin of the number.
        const QString &c = plan.countryCode, &a = plan.areaCode;
        switch (e) {
        case QKTelephonyNumberFormat_International: return u'+' + c + a + p;
        case QKTelephonyNumberFormat_PhoneBook: return prefixes.longDistanceWithout + a + p;
        case QKTelephonyNumberFormat_Dialable: return twelve();
        case QKTelephonyNumberFormat_Dialable_External: return thirteen();
        case QKTelephonyNumberFormat_Dialable_LongDistance: return prefixes.longDistanceWith + a + p;
        case QKTelephonyNumberFormat_Dialable_International: return prefixes.internationalWith + c + a + p;
        case QKTelephonyNumberFormat_NoPrefixes: return a + p;
        default: return c + a + p;
        }
    }

    // A national number N of the own country.
    template <class Eleven, class Dialled>
    QString national(const QString& n, Eleven eleven, Dialled dialled) const
    {
        const QString& c = plan.countryCode;
        switch (e) {
        case QKTelephonyNumberFormat_International: return u'+' + c + n;
        case QKTelephonyNumberFormat_PhoneBook: return eleven();
        // Another area cannot be reached by a shorter number, so plain, external and long-distance
        // dialling share one form.
        case QKTelephonyNumberFormat_Dialable:
        case QKTelephonyNumberFormat_Dialable_External:
        case QKTelephonyNumberFormat_Dialable_LongDistance: return dialled();
        case QKTelephonyNumberFormat_Dialable_International: return prefixes.internationalWith + c + n;
        case QKTelephonyNumberFormat_NoPrefixes: return n;
        default: return c + n;
        }
    }

    // A foreign number F.
    template <class Eleven, class Dialled>
    QString foreign(const QString& f, Eleven eleven, Dialled dialled) const
    {
        switch (e) {
        case QKTelephonyNumberFormat_International: return u'+' + f;
        case QKTelephonyNumberFormat_PhoneBook: return eleven();
        case QKTelephonyNumberFormat_NoPrefixes:
        case QKTelephonyNumberFormat_NoPrefixes_International: return f;
        // Covers the four dialled formats: a number abroad has just one way to be dialled,
        // whichever of them is asked for.
        default: return dialled();
        }
    }
};

// Picks the template for the class and supplies the forms that depend on how the number came.
// Where the input already has the wanted shape, it is reused instead of being put together again.
QString buildResult(const Classified& n, const QString& digits, const Builder& b)
{
    const QString& local = b.plan.local;
    const QString& company = b.plan.companyCode;
    const QString& x = n.working;
    // The extension is empty when the number was just the company's own, such as "+4930555". The
    // plain dialable form is then the company code behind the outside-line prefix, "0555", and not
    // an empty text.
    const auto extensionOrCompany = [&]() -> QString { return n.extension.isEmpty() ? local + company : n.extension; };
    switch (n.kind) {
    case NumberClass::InternationalOwnExtension:
    case NumberClass::DialledOwnExtension:
    case NumberClass::PhoneBookOwnExtension: return b.extension(n.extension, extensionOrCompany);
    // Needs no fallback to the company code: the extension is the whole digit string, which the
    // conversion has already found not to be empty.
    case NumberClass::InternalExtension: return b.extension(n.extension, [&]() -> QString { return n.extension; });
    // A short number is taken for an extension, so the company code goes in front in the forms
    // used from outside.
    case NumberClass::PhoneBookShort: return b.extension(x, [&]() -> QString { return x; });
    case NumberClass::InternationalOwnArea:
        return b.area(
            n.subscriber, [&]() -> QString { return local + n.subscriber; }, [&]() -> QString { return local + n.subscriber; });
    // The template gets S' because the codes go directly in front of it, while x and KS already
    // carry the outside-line prefix and are returned as they are. On a line without prefix and
    // with a limit of 4, "1234" gives "1234" for Dialable and "5551234" for Dialable_External.
    case NumberClass::DialledOwnArea:
        return b.area(
            n.subscriberWithoutLocal, [&]() -> QString { return x; }, [&]() -> QString { return n.companySubscriber; });
    // Neither S nor KS carries the outside-line prefix here, so both dialled forms add it.
    case NumberClass::PhoneBookOwnArea:
        return b.area(
            n.companySubscriber, [&]() -> QString { return local + n.subscriber; },
            [&]() -> QString { return local + n.companySubscriber; });
    case NumberClass::InternationalOwnCountry:
        return b.national(
            n.national, [&]() -> QString { return b.prefixes.longDistanceWithout + n.national; },
            [&]() -> QString { return b.prefixes.longDistanceWith + n.national; });
    // x is in long-distance form even if the number was dialled internationally: "0004989123" has
    // become "0089123". Cutting off the outside-line prefix gives the phone-book form "089123".
    case NumberClass::DialledOtherArea:
        return b.national(
            n.national, [&]() -> QString { return x.mid(local.size()); }, [&]() -> QString { return x; });
    // The reverse of the case above: "089123" is already the phone-book form, and the outside-line
    // prefix makes it "0089123".
    case NumberClass::PhoneBookOtherArea:
        return b.national(
            n.national, [&]() -> QString { return x; }, [&]() -> QString { return local + x; });
    // x serves as the national number itself, because this class arises only where the plan has no
    // long-distance prefix to strip.
    case NumberClass::PhoneBookNational:
        return b.national(
            x, [&]() -> QString { return x; }, [&]() -> QString { return local + x; });
    case NumberClass::InternationalForeign:
        return b.foreign(
            n.foreign, [&]() -> QString { return b.prefixes.internationalWithout + n.foreign; },
            [&]() -> QString { return b.prefixes.internationalWith + n.foreign; });
    // The digits keep the international prefix that F has lost: "00033123" is dialled as it stands
    // and goes into the phone book as "0033123".
    case NumberClass::DialledForeign:
        return b.foreign(
            n.foreign, [&]() -> QString { return digits.mid(local.size()); }, [&]() -> QString { return digits; });
    case NumberClass::PhoneBookForeign:
        return b.foreign(
            n.foreign, [&]() -> QString { return digits; }, [&]() -> QString { return local + digits; });
    }
    // Reached only by a value outside the enumeration, as the switch returns for each class.
    return {};
}

struct ClassLabel {
    const char* label;
    QKTelephonyNumberFormat source; // as the label line names it; Unspecified: the source after the guess
};

// Ties each class to the label its trace line carries. International, internal and phone-book
// classes come from one source format each and name it; the dialled classes are shared by four
// formats, so they leave it Unspecified and the caller fills in the real one.
ClassLabel labelOf(NumberClass kind)
{
    switch (kind) {
    case NumberClass::InternationalOwnExtension:
    case NumberClass::InternationalOwnArea:
    case NumberClass::InternationalOwnCountry:
    case NumberClass::InternationalForeign: return {"(15)", QKTelephonyNumberFormat_International};
    case NumberClass::InternalExtension: return {"(40)", QKTelephonyNumberFormat_InternalExtension};
    case NumberClass::DialledOwnExtension: return {"(39)", QKTelephonyNumberFormat_Unspecified};
    case NumberClass::DialledOwnArea: return {"(37)", QKTelephonyNumberFormat_Unspecified};
    case NumberClass::DialledOtherArea: return {"(35)", QKTelephonyNumberFormat_Unspecified};
    case NumberClass::DialledForeign: return {"(31)", QKTelephonyNumberFormat_Unspecified};
    case NumberClass::PhoneBookOwnExtension: return {"(28)", QKTelephonyNumberFormat_PhoneBook};
    case NumberClass::PhoneBookOwnArea: return {"(29)", QKTelephonyNumberFormat_PhoneBook};
    case NumberClass::PhoneBookOtherArea: return {"(25)", QKTelephonyNumberFormat_PhoneBook};
    case NumberClass::PhoneBookForeign: return {"(21)", QKTelephonyNumberFormat_PhoneBook};
    case NumberClass::PhoneBookShort: return {"(22)", QKTelephonyNumberFormat_PhoneBook};
    case NumberClass::PhoneBookNational: return {"(23)", QKTelephonyNumberFormat_PhoneBook};
    }
    return {"(60)", QKTelephonyNumberFormat_Unspecified};
}

// The line every outcome ends with: label, both formats, input and result.
void traceOutcome(const char* label, QKTelephonyNumberFormat source, QKTelephonyNumberFormat destination,
                  const std::optional<QString>& number, const QString& result)
{
    traceClass(kOperation, 2, [&](const QKLog::Traced& trace) {
        trace.logUsingFormat(QStringLiteral("%s sourceFormat=%@, destinationFormat=%@, \"%@\" -> \"%@\""), label,
                             QKTelephonyNumberConverter::descriptionOfNumberFormat(source),
                             QKTelephonyNumberConverter::descriptionOfNumberFormat(destination), number, result);
    });
}

// Applies the plan's dialling habits to plain Dialable only; a caller that asks for a specific
// form gets it. The widest setting wins: with international dialling and external dialling both
// switched on, the result is Dialable_International.
QKTelephonyNumberFormat effectiveDestination(QKTelephonyNumberFormat destination, const NumberPlan& plan)
{
    if (destination != QKTelephonyNumberFormat_Dialable)
        return destination;
    if (plan.useInternationalDialingForAllExternalCalls)
        return QKTelephonyNumberFormat_Dialable_International;
    if (plan.alwaysDialAreaCode)
        return QKTelephonyNumberFormat_Dialable_LongDistance;
    if (plan.alwaysDialExternally)
        return QKTelephonyNumberFormat_Dialable_External;
    return destination;
}

} // namespace

// Checks the input and the plan, sorts the number into a class and has buildResult() write the
// destination form. Each failure returns an empty text, so a caller cannot tell the reasons apart;
// the label in the trace line does.
QString QKTelephonyNumberConverter::numberByConvertingFromToForConnectionDescription(const std::optional<QString>& number,
                                                                                     QKTelephonyNumberFormat source,
                                                                                     QKTelephonyNumberFormat destination,
                                                                                     const velmor::Dictionary* configuration)
{
    if (!number) {
        traceOutcome("(01)", source, destination, number, {});
        return {};
    }
    // A caller that does not know the format gets a guess. If that yields no usable format either,
    // the switch below ends in its default branch.
    if (source == QKTelephonyNumberFormat_Unspecified)
        source = probableNumberFormatOfForConnectionDescriptionExpectedFormatInAmbiguousCases(number, configuration,
                                                                                              QKTelephonyNumberFormat_Unspecified);

    const QString digits = extractNumberFromInputString(number, source == QKTelephonyNumberFormat_International);
    // Must come before the next test, which reads the first character. Input without a single
    // dialling character ends here.
    if (digits.isEmpty()) {
        traceOutcome("(02.1)", source, destination, number, {});
        return {};
    }
    // Without the "+" the first digit would be lost, because classifyInternational() drops one
    // character unseen.
    if (source == QKTelephonyNumberFormat_International && digits.front() != u'+') {
        traceOutcome("(02.2)", QKTelephonyNumberFormat_International, destination, number, {});
        return {};
    }
    const NumberPlan plan = NumberPlan::of(configuration);
    // Both formats write the country code out, so without a configured one there is no correct
    // result.
    if ((destination == QKTelephonyNumberFormat_International || destination == QKTelephonyNumberFormat_NoPrefixes_International) &&
        !plan.hasCountryCode) {
        traceOutcome("(02.3)", source, destination, number, {});
        return {};
    }
    // A plan that says its prefixes include the outside-line prefix while they do not
    // cannot be read either way.
    if (plan.include && !plan.local.isEmpty() && !beginsWith(plan.longDistance, plan.local)) {
        // For example, outside-line prefix 0 with a long-distance prefix of 1 ends here, whereas
        // 00 would pass.
        traceOutcome("(02.4)", source, destination, number, {});
        return {};
    }
    if (plan.include && !plan.local.isEmpty() && !beginsWith(plan.international, plan.local)) {
        traceOutcome("(02.5)", source, destination, number, {});
        return {};
    }
    // From here on the effective destination replaces the requested one, in the trace lines as
    // well.
    const QKTelephonyNumberFormat e = effectiveDestination(destination, plan);
    const Prefixes prefixes(plan);

    Classified classified;
    switch (source) {
    case QKTelephonyNumberFormat_International: classified = classifyInternational(digits, plan); break;
    case QKTelephonyNumberFormat_Dialable:
    case QKTelephonyNumberFormat_Dialable_External:
    case QKTelephonyNumberFormat_Dialable_LongDistance:
    case QKTelephonyNumberFormat_Dialable_International: classified = classifyDialled(digits, plan, prefixes); break;
    case QKTelephonyNumberFormat_PhoneBook: classified = classifyPhoneBook(digits, plan, prefixes); break;
    case QKTelephonyNumberFormat_InternalExtension: classified = {.kind = NumberClass::InternalExtension, .extension = digits}; break;
    // Only the "+" is missing, so the number is converted once more as an international one:
    // "4930555123" is read as "+4930555123". The inner call has another source format and cannot
    // come back here. It writes its own trace line before the one labelled (50).
    case QKTelephonyNumberFormat_NoPrefixes_International: {
        const QString result =
            numberByConvertingFromToForConnectionDescription(u'+' + *number, QKTelephonyNumberFormat_International, e, configuration);
        traceOutcome("(50)", QKTelephonyNumberFormat_NoPrefixes_International, e, number, result);
        return result;
    }
    default:
        traceClass(kOperation, 2, [&](const QKLog::Traced& trace) {
            trace.logUsingFormat(QStringLiteral("Source format %d is not supported"), static_cast<int>(source));
        });
        traceOutcome("(60)", source, e, number, {});
        return {};
    }

    // Worked out before the destination is checked, so that a refused destination is also traced
    // with the class of the number.
    const ClassLabel label = labelOf(classified.kind);
    const QKTelephonyNumberFormat namedSource = label.source == QKTelephonyNumberFormat_Unspecified ? source : label.source;
    // Has to stand before the Builder is used, whose default branches would otherwise write an
    // unsupported format as if it were one of theirs.
    if (!isSupportedDestination(e)) {
        const bool defined = isDefinedButUnsupportedDestination(e);
        traceClass(kOperation, 2, [&](const QKLog::Traced& trace) {
            trace.logUsingFormat(defined ? QStringLiteral("Destination format %d is not supported")
                                         : QStringLiteral("Unknown destination format %d"),
                                 static_cast<int>(e));
        });
        traceOutcome(label.label, namedSource, e, number, {});
        return {};
    }
    // The digits go along with the classified parts because the foreign classes reuse the number
    // as it was entered, prefix included.
    const QString result = buildResult(classified, digits, Builder{plan, prefixes, e});
    traceOutcome(label.label, namedSource, e, number, result);
    return result;
}
