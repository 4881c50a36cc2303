// The source pane's text: Windows-1252 bytes shown as Unicode through the one
// shared table; a text longer than the limit is shown in part, with a note.
#pragma once

#include <QString>
#include <string_view>

QString PaneText(std::string_view cp1252, qsizetype limit);
