#include "messages.h"

#include <QRegularExpression>

bool IsGermanText(const QString& text) {
  // File names and values are quoted; they may hold any word of any language.
  static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\"|„[^“]*“|'[^']*'"));
  QString words = text;
  words.remove(quoted);
  static const QRegularExpression german(
      QStringLiteral("[äöüÄÖÜß]|\\b(der|die|das|den|dem|des|nicht|ist|sind|wurde|wurden|bitte|"
                     "kann|keine|kein|Datei|Ordner|und|oder|beendet)\\b"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  return german.match(words).hasMatch();
}

QString GermanMessage(const QString& lead, const QString& text) {
  if (text.isEmpty()) return lead;
  if (IsGermanText(text)) return text;
  return lead + QStringLiteral("\n\nOriginalmeldung: ") + text;
}

QString Quoted(const QString& name) { return QStringLiteral("„%1“").arg(name); }
