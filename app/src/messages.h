// The window's messages are German and say what to do: the text of an
// outcome comes from the catalogue (appcore/messages.h) by its reason, with
// the system's or engine's own words after the German sentence.
#pragma once

#include <QString>

#include "appcore/main_window_core.h"

// The window's text for `outcome`; empty for Outcome::None().
QString OutcomeText(const appcore::Outcome& outcome);

// The outcome of an error nothing else names, with its text (UTF-8 or
// Windows-1252, as ErrorText reads it) as the detail.
appcore::Outcome UnexpectedError(const QString& detail);

// A file name or path as the messages quote it: „name“.
QString Quoted(const QString& name);
