// The window shown while plug-ins and lists load.
#ifndef MIRABAR_APP_UI_SPLASH_SCREEN_H
#define MIRABAR_APP_UI_SPLASH_SCREEN_H

#include <QWidget>

class QLabel;

class SplashScreen : public QWidget {
 public:
  explicit SplashScreen(QWidget* parent = nullptr);

  QLabel* statusLabel;   // the current step of start-up
  QLabel* versionLabel;  // the version text

 protected:
  void paintEvent(QPaintEvent* event) override;
};

#endif
