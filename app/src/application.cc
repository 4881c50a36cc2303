/*
 * Sets up the Qt application object and the two ways an error reaches the user. Engine messages
 * sent to the edb reporter appear in a plain box over the active window. An exception escaping an
 * event handler becomes the standard error box, except the silent abort. ErrorText decides how the
 * raw message bytes on both paths are decoded.
 */
#include "application.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QWidget>
#include <exception>

#include "edb/edb_connect.h"
#include "messages.h"
#include "text/windows1252.h"

class TApplication::ProviderErrorBox : public edb::MessageReporter {
 public:
  // The box installs itself as the reporter and keeps the one it replaced, and the destructor
  // restores that one. Boxes therefore nest like a stack and must be destroyed in reverse order.
  ProviderErrorBox() : previous_(edb::SetMessageReporter(this)) {}
  ~ProviderErrorBox() override { edb::SetMessageReporter(previous_); }
  ProviderErrorBox(const ProviderErrorBox&) = delete;
  ProviderErrorBox& operator=(const ProviderErrorBox&) = delete;

  void Show(const std::string& caption, const std::string& text) override {
    QMessageBox box(QMessageBox::NoIcon, ErrorText(caption), ErrorText(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
  }

 private:
  edb::MessageReporter* previous_;
};

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), providerErrors_(std::make_unique<ProviderErrorBox>()) {
  setApplicationName("travoxa");
  setApplicationDisplayName("travoxa");
  setOrganizationName("travoxa");
  setApplicationVersion(TRAVOXA_VERSION);
  // The window speaks German whatever the desktop's language: Qt's own dialogs
  // (the file dialog, standard buttons) too, where Qt's translations are installed.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // Without an installed qtbase translation, load fails and Qt's dialogs keep their built-in
  // texts.
  if (qtTexts_.load(QLocale(QLocale::German), "qtbase", "_",
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    installTranslator(&qtTexts_);
  }
}

TApplication::~TApplication() = default;

// An exception not derived from std::exception is not caught here.
bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const edb::EAbort&) {
    return false;
  } catch (const std::exception& error) {
    ShowErrorBox(activeWindow(), OutcomeText(UnexpectedError(ErrorText(error.what()))));
    return false;
  }
}

QString ErrorText(std::string_view bytes) {
  const QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  const QString utf8 = QString::fromUtf8(data);
  // Bytes that are not valid UTF-8 decode to replacement characters, and any of them sends the
  // whole text to the Windows-1252 decoder instead.
  if (!utf8.contains(QChar::ReplacementCharacter)) return utf8;
  return QString::fromStdU16String(text::Windows1252ToUtf16(bytes));
}

void ShowErrorBox(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok,
                  parent);
  box.exec();
}
