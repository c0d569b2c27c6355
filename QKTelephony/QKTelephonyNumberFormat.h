#pragma once

#include <cstdint>

// The forms a telephone number can take. A format travels as a plain signed 32-bit
// integer (settings store it as a number, plug-ins pass it through), so values outside
// the list below do occur: they are "undefined" and every operation that meets one treats
// it as documented there instead of failing.
enum QKTelephonyNumberFormat : std::int32_t {
    // Not given: the converter guesses the format from the number.
    QKTelephonyNumberFormat_Unspecified = 0,
    // No number at all: empty input, or only a plus sign.
    QKTelephonyNumberFormat_NoNumber = 1,
    // Cannot be told; also what an undefined value maps to.
    QKTelephonyNumberFormat_Unknown = 2,
    // "+", country code, area code, company code, extension.
    QKTelephonyNumberFormat_International = 10,
    // National form as a phone book writes it: long-distance prefix (without the
    // outside-line prefix), area code, number.
    QKTelephonyNumberFormat_PhoneBook = 11,
    // What the user dials on this line, in the shortest form the dialling plan allows.
    QKTelephonyNumberFormat_Dialable = 12,
    // Dialable, always through an outside line.
    QKTelephonyNumberFormat_Dialable_External = 13,
    // Dialable, always with long-distance prefix and area code.
    QKTelephonyNumberFormat_Dialable_LongDistance = 14,
    // Dialable, always with international prefix and country code.
    QKTelephonyNumberFormat_Dialable_International = 15,
    // An extension of the own company's telephone system.
    QKTelephonyNumberFormat_InternalExtension = 20,
    // Named only: the conversion takes it neither as source nor as destination.
    QKTelephonyNumberFormat_LocalPhoneBook = 21,
    // Named only, like LocalPhoneBook.
    QKTelephonyNumberFormat_PhoneBookWithInternalExtensionsAsDialable = 22,
    // Area code and number without any prefix and without country code (destination only).
    QKTelephonyNumberFormat_NoPrefixes = 30,
    // The international number without its plus sign.
    QKTelephonyNumberFormat_NoPrefixes_International = 31,
};
