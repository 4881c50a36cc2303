// TApplication: the program's event loop. An error that escapes an event handler
// (a slot of the window or of a list view) ends that handler and is shown in the
// standard error box with its whole text behind a German sentence saying what
// happened; edb::EAbort, the silent abort, is
// discarded without a message. Provider errors that a database component is asked
// to show appear in a box owned by the active window.
#pragma once

#include <QApplication>
#include <QString>
#include <QTranslator>
#include <memory>
#include <string_view>

class QWidget;

class TApplication : public QApplication {
  Q_OBJECT

 public:
  // Sets the title "travoxa", German texts for Qt's own dialogs, and installs
  // the provider-error box.
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  class ProviderErrorBox;
  std::unique_ptr<ProviderErrorBox> providerErrors_;
  QTranslator qtTexts_;
};

// The text of an error message: UTF-8 when the bytes are valid UTF-8 (messages
// naming file-system paths), otherwise Windows-1252 (the engine's texts).
QString ErrorText(std::string_view bytes);

// The standard error box: the application's title, the text, an OK button.
void ShowErrorBox(QWidget* parent, const QString& text);
