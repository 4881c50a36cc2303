#include "messages.h"

#include <QRegularExpression>

bool IsGermanText(const QString& text) {
  // File names and values are quoted; they may hold any word of any language.
  static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\"|„[^“]*“|'[^']*'"));
  QString words = text;
  words.remove(quoted);
  // A message is as German as its first sentence: an English text with a German
  // remark after it ("... (19). Es wurde kein Adressbuch angelegt.") still needs
  // the German sentence in front.
  static const QRegularExpression sentenceEnd(QStringLiteral("[.!?:](\\s|$)|\\n"));
  const QRegularExpressionMatch end = sentenceEnd.match(words);
  if (end.hasMatch()) words.truncate(end.capturedStart());
  static const QRegularExpression german(
      QStringLiteral("[äöüÄÖÜß]|\\b(der|die|das|den|dem|des|ein|eine|einen|nicht|ist|sind|wird|"
                     "werden|wurde|wurden|bleibt|konnte|fehlt|existiert|bitte|kann|keine|kein|"
                     "mit|für|auf|im|zu|und|oder|Datei|Ordner|Adressbuch|Datenbank|Fehler|"
                     "Umwandeln|beendet|abgebrochen|unbekannte)\\b"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  return german.match(words).hasMatch();
}

QString GermanMessage(const QString& lead, const QString& text) {
  if (text.isEmpty()) return lead;
  if (IsGermanText(text)) return text;
  return lead + QStringLiteral("\n\nOriginalmeldung: ") + text;
}

QString Quoted(const QString& name) { return QStringLiteral("„%1“").arg(name); }
