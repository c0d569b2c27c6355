// Opens the caller's number in the desktop's handler of "tel:" links when the call is
// answered, so the address book or CRM that handles them can show the caller.

function acceptedIncoming(line, number, callID) {
    openUrl("tel:" + encodeURIComponent(number));
}
