#pragma once

#include "QKTelephony/QKTelephonyConfigurationSource.h"
#include "QKTelephony/QKTelephonyNumberFormat.h"
#include "QKTelephony/export.h"

#include "core/object.h"
#include "core/value.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

// Converts telephone numbers between the QKTelephonyNumberFormat forms by a line's
// dialling plan (the keys of QKTelephonyDiallingPlanKey).
//
// Each connection owns one converter; the converter refers back to the connection
// without keeping it alive. The instance operations convert against the connection's
// current configuration snapshot and return the empty string (a format operation:
// Unknown) when the connection is gone. The class operations do the work and take the
// configuration as an argument, so any dictionary with the dialling-plan keys can be
// converted against, with or without a connection.
//
// Numbers may be null (std::nullopt) where an argument says so; results are never null,
// and every failure yields the empty string. Every operation may run on any thread: it
// reads one snapshot of the configuration and keeps no state. The connection is set once,
// before the converter is shared.
//
// Every operation writes one trace line under the user default TraceNumberConversion
// when its value reaches the operation's level: conversion 2, guess 3, expected format
// 5, extraction and "(0)" removal 6, the wrappers 7, and the single-route operations and
// the wrappers' failure lines 8.
class QKTELEPHONY_EXPORT QKTelephonyNumberConverter : public velmor::Object {
public:
    QKTelephonyNumberConverter() = default;
    explicit QKTelephonyNumberConverter(std::weak_ptr<const QKTelephonyConfigurationSource> connection);

    // The connection whose dialling plan the converter uses; null once it is gone.
    std::shared_ptr<const QKTelephonyConfigurationSource> connection() const;
    void setConnection(std::weak_ptr<const QKTelephonyConfigurationSource> connection);

    // ---- Instance operations: the connection's configuration.

    // "+" followed by countryCode, areaCode, companyCode and the extension (absent parts
    // empty); the empty string when the configuration has no countryCode.
    QString internationalNumberForInternalExtensionNumber(const std::optional<QString>& extension) const;
    QString internationalNumberForDialableNumber(const std::optional<QString>& number) const;
    QString internationalNumberForPhoneBookNumber(const std::optional<QString>& number) const;
    // Ambiguous numbers are read in the connection's expected format.
    QString internationalNumberForNumber(const std::optional<QString>& number) const;
    QString internationalNumberForNumberExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                       QKTelephonyNumberFormat expected) const;

    // longDistanceCallPrefix as configured, areaCode, companyCode and the extension.
    QString phoneBookNumberForInternalExtensionNumber(const std::optional<QString>& extension) const;
    QString phoneBookNumberForDialableNumber(const std::optional<QString>& number) const;
    QString phoneBookNumberForInternationalNumber(const std::optional<QString>& number) const;
    QString phoneBookNumberForNumber(const std::optional<QString>& number) const;
    QString phoneBookNumberForNumberExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                   QKTelephonyNumberFormat expected) const;

    QString dialableNumberForPhoneBookNumber(const std::optional<QString>& number) const;
    QString dialableNumberForInternationalNumber(const std::optional<QString>& number) const;
    QString dialableNumberForNumber(const std::optional<QString>& number) const;
    QString dialableNumberForNumberExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                  QKTelephonyNumberFormat expected) const;

    QString noPrefixesNumberForNumber(const std::optional<QString>& number) const;
    QString noPrefixesNumberForNumberExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                    QKTelephonyNumberFormat expected) const;

    QString numberByConvertingTo(const std::optional<QString>& number, QKTelephonyNumberFormat destination) const;
    QString numberByConvertingToExpectedFormatInAmbiguousCases(const std::optional<QString>& number, QKTelephonyNumberFormat destination,
                                                               QKTelephonyNumberFormat expected) const;

    // The guess with Unspecified as the expected format (not the connection's).
    QKTelephonyNumberFormat probableNumberFormatOf(const std::optional<QString>& number) const;
    QKTelephonyNumberFormat probableNumberFormatOfExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                                 QKTelephonyNumberFormat expected) const;

    // ---- Class operations. A null configuration reads as none.

    // The guess without a configuration, with Unspecified or the given expected format.
    // (Named apart from the instance operations of the same selector.)
    static QKTelephonyNumberFormat classProbableNumberFormatOf(const std::optional<QString>& number);
    static QKTelephonyNumberFormat classProbableNumberFormatOfExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                                             QKTelephonyNumberFormat expected);
    static QKTelephonyNumberFormat probableNumberFormatOfForConnectionDescription(const std::optional<QString>& number,
                                                                                  const velmor::Dictionary* configuration);
    // The format a number probably has, from its first characters, its length and the
    // line's prefixes; where that cannot decide, `expected` (used unchanged) when given.
    static QKTelephonyNumberFormat probableNumberFormatOfForConnectionDescriptionExpectedFormatInAmbiguousCases(
        const std::optional<QString>& number, const velmor::Dictionary* configuration, QKTelephonyNumberFormat expected);

    // "QKTelephonyNumberFormat_" and the short name; "QKTelephonyNumberFormat_ILLEGAL"
    // for an undefined value.
    static QString descriptionOfNumberFormat(QKTelephonyNumberFormat format);
    // The value of a name as descriptionOfNumberFormat writes it; Unknown for null or any
    // other text.
    static QKTelephonyNumberFormat numberFormatForDescription(const std::optional<QString>& description);
    // The value when it is a defined format, else Unknown.
    static QKTelephonyNumberFormat numberFormatForIntegerValue(std::int64_t value);

    // Guesses the source format (expected Unspecified, or the given one) and converts.
    static QString numberByConvertingToForConnectionDescription(const std::optional<QString>& number, QKTelephonyNumberFormat destination,
                                                                const velmor::Dictionary* configuration);
    static QString numberByConvertingToForConnectionDescriptionExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                                              QKTelephonyNumberFormat destination,
                                                                                              const velmor::Dictionary* configuration,
                                                                                              QKTelephonyNumberFormat expected);
    // The conversion: takes the number apart against the plan, decides what kind of
    // number it is and builds the destination form of that kind. An Unspecified source
    // is guessed. Unsupported sources (NoNumber, Unknown, LocalPhoneBook,
    // PhoneBookWithInternalExtensionsAsDialable, NoPrefixes, undefined values) and
    // destinations (Unspecified, NoNumber, Unknown, InternalExtension, LocalPhoneBook,
    // PhoneBookWithInternalExtensionsAsDialable, undefined values) give the empty string.
    static QString numberByConvertingFromToForConnectionDescription(const std::optional<QString>& number, QKTelephonyNumberFormat source,
                                                                    QKTelephonyNumberFormat destination,
                                                                    const velmor::Dictionary* configuration);

    // The characters a telephone dials ("0"-"9", "*", "#") of a text, in order; a ":"
    // discards what came before it; with `keepLeadingPlus` a "+" before the first of
    // them is kept. The empty string for a null text.
    static QString extractNumberFromInputString(const std::optional<QString>& text, bool keepLeadingPlus);

    // The number without the first "(0)" written after the country code of an
    // international number ("+49 (0)30 1234" gives "+49 30 1234"), kept for country code
    // 39; the number unchanged when there is nothing to remove or no connection.
    static QString removeErroneousZeroPrefixFromInternationalNumber(const QString& number,
                                                                    const QKTelephonyConfigurationSource* connection);

private:
    std::weak_ptr<const QKTelephonyConfigurationSource> m_connection;
};
