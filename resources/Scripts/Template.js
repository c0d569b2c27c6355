// A call script: each handler below runs when its call event happens. Every parameter is a
// string; numbers come in the format chosen in the preferences. Copy this file into your
// own scripts folder (~/.local/share/Velmor/Scripts), fill in what you need and choose it in
// the preferences' Call Handling pane.
//
// The script may call two functions of the program:
//   run(program, [arguments])  starts a program with these arguments (no shell)
//   openUrl(url)               opens a web address or other URL with its default handler
// A handler is stopped after 10 seconds and when it takes too much memory.

function incoming(line, number, callID) {}

function acceptedIncoming(line, number, callID) {}

function contactFound(line, number, callID, name, organisation, source) {}

function outgoing(line, number) {}

function acceptedOutgoing(line, number) {}

function cleared(line) {}
