// The window shown while plug-ins and lists load.
#ifndef MIRABAR_APP_CORE_SPLASH_H
#define MIRABAR_APP_CORE_SPLASH_H

#include <QWidget>

class QLabel;

class TSplashScreen : public QWidget {
 public:
  explicit TSplashScreen(QWidget* parent = nullptr);

  QLabel* Label1;     // the current step of start-up
  QLabel* version_N;  // the version text

 protected:
  void paintEvent(QPaintEvent* event) override;
};

#endif
