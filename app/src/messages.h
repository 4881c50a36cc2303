// The window's messages are German and say what to do. Texts that reach it in
// English (the file system's "Cannot open file ...", Jet's messages, a number
// that cannot be read) are put behind a German sentence naming the file, with
// the original text after it, so that nothing of it is lost.
#pragma once

#include <QString>

// Whether a message is German: our own texts are, the engine's framework texts
// and Jet's are not. Its first sentence decides; quoted parts (file names) are
// not looked at.
bool IsGermanText(const QString& text);

// `text` as it is when it is German; otherwise `lead` (a German sentence that
// names the file and says what to do), then the original text.
QString GermanMessage(const QString& lead, const QString& text);

// A file name or path as the messages quote it: „name“.
QString Quoted(const QString& name);
