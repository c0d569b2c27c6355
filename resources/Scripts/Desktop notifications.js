// Shows a desktop notification for each incoming call and for the caller once found.
// Needs notify-send (Debian package libnotify-bin).

function incoming(line, number, callID) {
    run("notify-send", ["--app-name=Velmor", "Incoming call on " + line, number]);
}

function contactFound(line, number, callID, name, organisation, source) {
    var caller = organisation ? name + " (" + organisation + ")" : name;
    run("notify-send", ["--app-name=Velmor", "Incoming call on " + line, caller + "\n" + number]);
}
