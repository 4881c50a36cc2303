/*
 * Words outcomes for the window in German, wraps an otherwise unnamed error as an outcome carrying
 * its detail, and quotes names „so“.
 */
#include "messages.h"

#include "appcore/messages.h"

QString OutcomeText(const appcore::Outcome& outcome) {
  return QString::fromStdString(
      appcore::OutcomeMessage(appcore::Language::kGerman, outcome, appcore::Front::kWindow));
}

appcore::Outcome UnexpectedError(const QString& detail) {
  return appcore::Outcome::Error(detail.toStdString())
      .Because(appcore::Reason::kUnexpected, {}, detail.toStdString());
}

QString Quoted(const QString& name) { return QStringLiteral("„%1“").arg(name); }
