// A window as wide as its title: the window manager elides a title that does
// not fit its title bar ("Укаж… irabar"), so a dialog is made wide enough for
// its title, the application's name Qt adds after it and the title bar's
// buttons, and stays so when the title changes.
#ifndef MIRABAR_BASE_UI_WINDOW_TITLE_H
#define MIRABAR_BASE_UI_WINDOW_TITLE_H

class QString;
class QWidget;

// The width a title bar needs for window's title as the desktop shows it.
int TitleBarWidth(const QWidget* window);
// Keeps window at least TitleBarWidth wide, now and after every title change.
void KeepTitleWhole(QWidget* window);

#endif
